#include "webengine/BrowserPictures.h"

#include <QBuffer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <exception>

#include "logging/Logging.h"

namespace tessaly {
namespace {

constexpr char kScheme[] = "tessaly-picture";
// Addresses asked for in one call of the browser window; the host fetches them side by side.
constexpr std::size_t kBatch = 100;
// A larger picture comes from the network.
constexpr std::int64_t kMaxBytes = 32LL * 1024 * 1024;

QHash<int, BrowserPictures*>& relays() {
    static QHash<int, BrowserPictures*> all;
    return all;
}

// The address a scheme request stands for: its query, percent-encoded whole.
QString addressOf(const QUrl& schemeUrl) {
    return QUrl::fromPercentEncoding(schemeUrl.query(QUrl::FullyEncoded).toUtf8());
}

// One handler per profile: the request's host names the relay of the page that asked.
class PictureSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString host = job->requestUrl().host();
        BrowserPictures* relay = host.startsWith('r') ? relays().value(host.mid(1).toInt()) : nullptr;
        if (relay) {
            relay->take(job);
            return;
        }
        // The page that asked has gone with its relay: the picture's own address, as it is.
        job->redirect(QUrl(addressOf(job->requestUrl())));
    }
};

}  // namespace

class BrowserPictureInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit BrowserPictureInterceptor(BrowserPictures* relay) : m_relay(relay) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override { m_relay->intercept(info); }

private:
    BrowserPictures* m_relay;
};

void registerBrowserPictureScheme() {
    if (browserPictureSchemeRegistered()) return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and open to CORS as the http pictures it stands for; a page read from a local file
    // may load it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool browserPictureSchemeRegistered() { return QWebEngineUrlScheme::schemeByName(kScheme).name() == kScheme; }

std::unique_ptr<BrowserPictures> BrowserPictures::create(QWebEnginePage* page) {
    if (!page || !browserPictureSchemeRegistered()) return nullptr;
    QWebEngineProfile* profile = page->profile();
    if (!profile->urlSchemeHandler(kScheme)) profile->installUrlSchemeHandler(kScheme, new PictureSchemeHandler(profile));
    return std::unique_ptr<BrowserPictures>(new BrowserPictures(page));
}

BrowserPictures::BrowserPictures(QWebEnginePage* page)
    : m_page(page), m_interceptor(std::make_unique<BrowserPictureInterceptor>(this)) {
    static int lastId = 0;
    m_id = ++lastId;
    relays().insert(m_id, this);
    page->setUrlRequestInterceptor(m_interceptor.get());
}

BrowserPictures::~BrowserPictures() {
    relays().remove(m_id);
    if (m_page) m_page->setUrlRequestInterceptor(nullptr);
    for (Pending& p : m_queue)
        if (p.job) p.job->redirect(QUrl(p.key));
}

void BrowserPictures::arm(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses) {
    m_armedWindow = std::move(window);
    m_armedAddresses = std::move(addresses);
}

void BrowserPictures::showing(const QUrl& pageUrl, bool written) {
    m_passing.clear();
    stop();
    m_pageUrl = pageUrl;
    ++m_generation;
    if (written && m_armedWindow) {
        m_window = std::move(m_armedWindow);
        for (const std::string& address : m_armedAddresses) {
            const QUrl url(QString::fromStdString(address));
            if (url.scheme() == "http" || url.scheme() == "https")
                m_addresses.insert(url.toString(QUrl::FullyEncoded), address);
        }
    }
    m_armedWindow.reset();
    m_armedAddresses.clear();
}

// The page leaves the pictures of the browser: those still queued go to the network.
void BrowserPictures::stop() {
    m_window.reset();
    m_addresses.clear();
    std::deque<Pending> queued;
    queued.swap(m_queue);
    for (Pending& p : queued)
        if (p.job) fallBack(p.job, p.key);
}

void BrowserPictures::intercept(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        // The page goes elsewhere (a link followed inside it): the pictures of that page are its own.
        if (url.adjusted(QUrl::RemoveFragment) != m_pageUrl) stop();
        return;
    }
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeImage) return;
    if (url.scheme() != "http" && url.scheme() != "https") return;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto pass = m_passing.find(key); pass != m_passing.end()) {
        if (--*pass <= 0) m_passing.erase(pass);
        return;
    }
    if (!m_window || !m_addresses.contains(key)) return;
    QUrl to;
    to.setScheme(kScheme);
    to.setHost("r" + QString::number(m_id));
    to.setPath("/" + QString::number(m_generation));
    to.setQuery(QString::fromLatin1(QUrl::toPercentEncoding(key)), QUrl::StrictMode);
    info.redirect(to);
}

void BrowserPictures::take(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString key = addressOf(url);
    if (!m_window || url.path() != "/" + QString::number(m_generation) || !m_addresses.contains(key)) {
        fallBack(job, key);
        return;
    }
    m_queue.push_back({job, key});
    schedule();
}

void BrowserPictures::fallBack(QWebEngineUrlRequestJob* job, const QString& key) {
    ++m_passing[key];
    ++m_fellBack;
    job->redirect(QUrl(key));
}

// The requests of one turn of the event loop are asked for together.
void BrowserPictures::schedule() {
    if (m_scheduled || m_asking) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        askNext();
    });
}

void BrowserPictures::askNext() {
    while (!m_queue.empty() && !m_queue.front().job) m_queue.pop_front();
    if (m_asking || m_queue.empty() || !m_window) return;
    // The next addresses in the order the page asked for them, each once, with every job queued
    // for them.
    std::vector<Pending> taken;
    std::vector<std::string> asked;
    QHash<QString, std::size_t> index;
    QHash<QString, int> jobsOf;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!it->job) {
            it = m_queue.erase(it);
            continue;
        }
        const bool known = jobsOf.contains(it->key);
        if (!known && asked.size() >= kBatch) {
            ++it;
            continue;
        }
        if (!known) {
            index.insert(it->key, asked.size());
            asked.push_back(m_addresses.value(it->key));
        }
        ++jobsOf[it->key];
        taken.push_back(std::move(*it));
        it = m_queue.erase(it);
    }

    m_asking = true;
    const QPointer<BrowserPictures> alive(this);
    const std::shared_ptr<BrowserWindow> window = m_window;
    std::vector<PictureFile> files;
    try {
        // The window waits for its browser; the page's further requests queue meanwhile.
        files = window->pictures(asked, kMaxBytes);
    } catch (const std::exception& failure) {
        qCDebug(lcWebEngine) << "the browser gave no pictures:" << failure.what();
        files.clear();
    }
    if (!alive) {
        for (Pending& p : taken)
            if (p.job) p.job->redirect(QUrl(p.key));
        return;
    }
    m_asking = false;
    if (files.size() != asked.size()) files.assign(asked.size(), PictureFile{});

    for (Pending& p : taken) {
        const std::size_t i = index.value(p.key, asked.size());
        int& left = jobsOf[p.key];
        --left;
        if (!p.job) continue;
        if (i >= files.size() || files[i].state != PictureFile::State::Available) {
            fallBack(p.job, p.key);
            continue;
        }
        PictureFile& file = files[i];
        auto* buffer = new QBuffer(p.job);
        buffer->setData(QByteArray(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())));
        buffer->open(QIODevice::ReadOnly);
        // The last job of the picture takes its bytes; the browser's copy goes now.
        if (left <= 0) std::string().swap(file.bytes);
        const QByteArray type = file.mediaType.empty() ? QByteArray("application/octet-stream")
                                                       : QByteArray::fromStdString(file.mediaType);
        ++m_given;
        p.job->reply(type, buffer);
    }
    if (!m_queue.empty()) schedule();
}

}  // namespace tessaly
