#include "webengine/BrowserPictures.h"

#include <QBuffer>
#include <QElapsedTimer>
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
// What one call of the browser window asks for at most: the host fetches them side by side, and
// their files are held until their requests take them. A picture of unknown size counts as
// kUnknownBytes.
constexpr std::size_t kBatch = 2000;
constexpr std::int64_t kBatchBytes = 32LL * 1024 * 1024;
constexpr std::int64_t kUnknownBytes = 256 * 1024;
// How long the first requests of a page are gathered before the browser is asked for them.
constexpr int kGatherMs = 10;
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
    // Secure, so that a page may show it wherever it may show the http(s) picture it stands for.
    // Not open to CORS: no page's script reads it across origins.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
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

void BrowserPictures::arm(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses,
                          std::vector<std::int64_t> bytes) {
    m_armedWindow = std::move(window);
    m_armedAddresses = std::move(addresses);
    m_armedBytes = std::move(bytes);
}

void BrowserPictures::showing(const QUrl& pageUrl, bool written) {
    m_passing.clear();
    stop();
    m_pageUrl = pageUrl;
    ++m_generation;
    m_askedBefore = false;
    if (written && m_armedWindow) {
        m_window = std::move(m_armedWindow);
        m_order.reserve(m_armedAddresses.size());
        for (std::size_t i = 0; i < m_armedAddresses.size(); ++i) {
            const QUrl url(QString::fromStdString(m_armedAddresses[i]));
            if (url.scheme() != "http" && url.scheme() != "https") continue;
            const QString key = url.toString(QUrl::FullyEncoded);
            if (m_addresses.contains(key)) continue;
            const std::int64_t bytes = i < m_armedBytes.size() ? m_armedBytes[i] : -1;
            m_addresses.insert(key, {m_armedAddresses[i], bytes});
            m_order.push_back(key);
        }
    }
    m_armedWindow.reset();
    m_armedAddresses.clear();
    m_armedBytes.clear();
}

// The page leaves the pictures of the browser: those still queued go to the network, and the
// files held go.
void BrowserPictures::stop() {
    m_window.reset();
    m_addresses.clear();
    m_order.clear();
    m_ahead = 0;
    m_held.clear();
    m_heldBytes = 0;
    m_inFlight.clear();
    m_unavailable.clear();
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
    // Only the page shown asks: a page of another origin (the advertisement's browser shares the
    // profile) gets nothing of the person's browser, only the picture's own address.
    const QUrl from = job->initiator();
    const bool ownPage = from.scheme() == m_pageUrl.scheme() && from.host() == m_pageUrl.host();
    if (!m_window || !ownPage || url.path() != "/" + QString::number(m_generation) || !m_addresses.contains(key)) {
        fallBack(job, key);
        return;
    }
    if (answer(job, key, true)) return;
    m_queue.push_back({job, key});
    schedule();
}

bool BrowserPictures::answer(QWebEngineUrlRequestJob* job, const QString& key, bool last) {
    if (m_unavailable.contains(key)) {
        fallBack(job, key);
        return true;
    }
    const auto held = m_held.find(key);
    if (held == m_held.end()) return false;
    PictureFile& file = *held;
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())));
    buffer->open(QIODevice::ReadOnly);
    const QByteArray type =
        file.mediaType.empty() ? QByteArray("application/octet-stream") : QByteArray::fromStdString(file.mediaType);
    // The last job of the picture takes its bytes; the browser's copy goes now. A later request
    // of the same picture asks the browser again.
    if (last) {
        m_heldBytes -= static_cast<std::int64_t>(file.bytes.size());
        m_held.erase(held);
    }
    ++m_given;
    job->reply(type, buffer);
    return true;
}

void BrowserPictures::fallBack(QWebEngineUrlRequestJob* job, const QString& key) {
    ++m_passing[key];
    ++m_fellBack;
    job->redirect(QUrl(key));
}

// The requests that come while the browser is asked are asked for next, at once; the first ones
// of a page are gathered for a moment, as the page asks for its pictures in a burst.
void BrowserPictures::schedule() {
    if (m_scheduled || m_asking) return;
    m_scheduled = true;
    QTimer::singleShot(m_askedBefore ? 0 : kGatherMs, this, [this] {
        m_scheduled = false;
        askNext();
    });
}

void BrowserPictures::askNext() {
    if (m_asking || !m_window) return;
    // The pictures whose requests wait, in the order they came, each once; then the page's next
    // pictures ahead of their requests while the files held stay under the bound.
    std::vector<std::string> asked;
    std::vector<QString> keys;
    std::int64_t askedBytes = 0;
    auto ask = [&](const QString& key) {
        const Named named = m_addresses.value(key);
        const std::int64_t bytes = named.bytes >= 0 ? named.bytes : kUnknownBytes;
        if (!asked.empty() && (asked.size() >= kBatch || askedBytes + bytes > kBatchBytes)) return false;
        asked.push_back(named.address);
        keys.push_back(key);
        askedBytes += bytes;
        m_inFlight.insert(key);
        return true;
    };
    for (const Pending& p : m_queue)
        if (p.job && !m_inFlight.contains(p.key) && !m_held.contains(p.key) && !m_unavailable.contains(p.key) &&
            !ask(p.key))
            break;
    for (; m_ahead < m_order.size() && m_heldBytes + askedBytes < kBatchBytes; ++m_ahead) {
        const QString& key = m_order[m_ahead];
        if (m_inFlight.contains(key) || m_held.contains(key) || m_unavailable.contains(key)) continue;
        if (!ask(key)) break;
    }
    if (asked.empty()) return;

    m_asking = true;
    m_askedBefore = true;
    const QPointer<BrowserPictures> alive(this);
    const std::shared_ptr<BrowserWindow> window = m_window;
    const int generation = m_generation;
    std::vector<PictureFile> files;
    QElapsedTimer asking;
    asking.start();
    try {
        // The window waits for its browser; the page's further requests queue meanwhile.
        files = window->pictures(asked, kMaxBytes);
    } catch (const std::exception& failure) {
        qCDebug(lcWebEngine) << "the browser gave no pictures:" << failure.what();
        files.clear();
    }
    if (!alive) return;
    m_asking = false;
    qCDebug(lcWebEngine) << "the browser was asked for" << asked.size() << "pictures in" << asking.elapsed()
                         << "ms;" << m_queue.size() << "requests wait";
    // Another page is shown meanwhile: its pictures are its own.
    if (generation != m_generation || !m_window) return;
    if (files.size() != asked.size()) files.assign(asked.size(), PictureFile{});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_inFlight.remove(keys[i]);
        if (files[i].state == PictureFile::State::Available) {
            m_heldBytes += static_cast<std::int64_t>(files[i].bytes.size());
            m_held.insert(keys[i], std::move(files[i]));
        } else {
            m_unavailable.insert(keys[i]);
        }
    }
    files.clear();

    // The requests that wait for what came.
    QHash<QString, int> waiting;
    for (const Pending& p : m_queue)
        if (p.job) ++waiting[p.key];
    std::deque<Pending> still;
    for (Pending& p : m_queue) {
        if (!p.job) continue;
        const bool last = --waiting[p.key] == 0;
        if (!answer(p.job, p.key, last)) still.push_back(std::move(p));
    }
    m_queue.swap(still);
    if (!m_queue.empty() || (m_ahead < m_order.size() && m_heldBytes < kBatchBytes)) schedule();
}

}  // namespace tessaly
