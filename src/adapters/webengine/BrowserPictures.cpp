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
// What one call of the browser window asks for at most: the host fetches them side by side, and
// their files are held until their requests take them. A picture of unknown size counts as
// kUnknownBytes.
constexpr std::size_t kBatch = 2000;
constexpr std::int64_t kBatchBytes = 32LL * 1024 * 1024;
constexpr std::int64_t kUnknownBytes = 256 * 1024;
// Asks of the browser under way at once: the next is made while the last one's pictures come.
constexpr int kAsksAtOnce = 2;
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
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
        for (const Job& job : it.value())
            if (job) job->redirect(QUrl(it.key()));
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
    m_pageRequested = false;
    ++m_generation;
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
    // The browser is asked while the page loads: its first pictures are there when it asks.
    if (m_window && !m_order.empty()) schedule();
}

// The page leaves the pictures of the browser: the requests still waiting go to the network, and
// the files held go. What the browser still sends for the page is not taken.
void BrowserPictures::stop() {
    m_window.reset();
    m_addresses.clear();
    m_order.clear();
    m_ahead = 0;
    m_held.clear();
    m_heldBytes = 0;
    m_inFlight.clear();
    m_inFlightBytes = 0;
    m_unavailable.clear();
    m_asking = 0;
    QHash<QString, std::vector<Job>> waiting;
    waiting.swap(m_waiting);
    m_waitOrder.clear();
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        for (const Job& job : it.value())
            if (job) fallBack(job, it.key());
}

void BrowserPictures::intercept(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        // After the page's own request, another one is the page going elsewhere (a link followed
        // inside it): the pictures of that page are its own. One that comes before it is of a
        // navigation begun before the page was shown, handed over late on a loaded machine; it
        // does not take the page's pictures away.
        if (url.adjusted(QUrl::RemoveFragment) == m_pageUrl)
            m_pageRequested = true;
        else if (m_pageRequested)
            stop();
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
    if (!m_waiting.contains(key) && answer(job, key, true)) return;
    std::vector<Job>& jobs = m_waiting[key];
    if (jobs.empty()) m_waitOrder.push_back(key);
    jobs.push_back(job);
    if (!m_inFlight.contains(key)) schedule();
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

void BrowserPictures::schedule() {
    if (m_scheduled || m_asking >= kAsksAtOnce) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        askNext();
    });
}

void BrowserPictures::askNext() {
    if (!m_window || m_asking >= kAsksAtOnce) return;
    // The pictures whose requests wait and are not asked for yet, in the order they came; then
    // the page's next pictures ahead of their requests while the files held and coming stay under
    // the bound.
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
        m_inFlight.insert(key, bytes);
        m_inFlightBytes += bytes;
        return true;
    };
    while (!m_waitOrder.empty()) {
        const QString key = m_waitOrder.front();
        if (m_waiting.contains(key) && !m_inFlight.contains(key) && !m_held.contains(key) &&
            !m_unavailable.contains(key) && !ask(key))
            break;
        m_waitOrder.pop_front();
    }
    for (; m_ahead < m_order.size() && m_heldBytes + m_inFlightBytes < kBatchBytes; ++m_ahead) {
        const QString& key = m_order[m_ahead];
        if (m_inFlight.contains(key) || m_held.contains(key) || m_unavailable.contains(key)) continue;
        if (!ask(key)) break;
    }
    if (asked.empty()) return;

    ++m_asking;
    const QPointer<BrowserPictures> alive(this);
    const int generation = m_generation;
    auto fresh = [alive, generation] { return alive && alive->m_generation == generation && alive->m_window; };
    auto given = [fresh, alive, keys](std::size_t position, PictureFile file) {
        if (fresh() && position < keys.size()) alive->arrived(keys[position], std::move(file));
    };
    auto done = [fresh, alive, keys, asked = asked.size()] {
        if (!fresh()) return;
        BrowserPictures* self = alive;
        --self->m_asking;
        // What the browser did not give, it cannot give.
        for (const QString& key : keys)
            if (self->m_inFlight.contains(key)) self->arrived(key, PictureFile{});
        qCDebug(lcWebEngine) << "the browser was asked for" << asked << "pictures;" << self->m_waiting.size()
                             << "pictures wait";
        self->schedule();
    };
    // A window that cannot ask without waiting answers before this returns; the page's requests
    // queue meanwhile.
    m_window->askPictures(asked, kMaxBytes, std::move(given), std::move(done));
    if (fresh() && m_asking < kAsksAtOnce) schedule();
}

void BrowserPictures::arrived(const QString& key, PictureFile file) {
    const auto flight = m_inFlight.find(key);
    if (flight == m_inFlight.end()) return;
    m_inFlightBytes -= *flight;
    m_inFlight.erase(flight);
    if (file.state == PictureFile::State::Available) {
        m_heldBytes += static_cast<std::int64_t>(file.bytes.size());
        m_held.insert(key, std::move(file));
    } else {
        m_unavailable.insert(key);
    }
    const auto waiting = m_waiting.find(key);
    if (waiting != m_waiting.end()) {
        std::vector<Job> jobs;
        jobs.swap(*waiting);
        m_waiting.erase(waiting);
        std::size_t left = 0;
        for (const Job& job : jobs) left += job ? 1 : 0;
        for (const Job& job : jobs)
            if (job) answer(job, key, --left == 0);
    }
    // Room under the bound again: the next pictures ahead.
    if (m_ahead < m_order.size() && m_heldBytes + m_inFlightBytes < kBatchBytes / 2) schedule();
}

}  // namespace tessaly
