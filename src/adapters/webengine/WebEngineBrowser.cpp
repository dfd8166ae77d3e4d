#include "desktop/SessionTempFolder.h"
#include "webengine/WebEngineBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <algorithm>
#include <cmath>
#include <utility>

#include "browser_host/DocumentScripts.h"
#include "browser_host/SnapshotCollection.h"
#include "shared/Failure.h"
#include "webengine/BrowserPictures.h"
#include "webengine/ImageSizeProbe.h"
#include "logging/Logging.h"
#include "webengine/PageScript.h"

namespace tessaly {
namespace {

// How far into a written page its <head> and <base> are looked for: both come before the body.
constexpr qsizetype kHeadSearchLimit = 64 * 1024;

// Where in `page` its own head begins (just after the <head> tag), or -1 when the page has a <base>
// of its own (that one decides) or no head near its start.
qsizetype headContentStart(QByteArrayView page) {
    const QByteArray start = page.first(std::min(page.size(), kHeadSearchLimit)).toByteArray().toLower();
    if (start.contains("<base")) return -1;
    qsizetype at = 0;
    while ((at = start.indexOf("<head", at)) >= 0) {
        const qsizetype after = at + 5;
        if (after < start.size() && (start[after] == '>' || QChar::isSpace(static_cast<uchar>(start[after])))) {
            const qsizetype close = start.indexOf('>', after);
            return close < 0 ? -1 : close + 1;
        }
        at = after;
    }
    return 0;
}

// The reason a load failed, for a person: the certificate's problem, the server's answer, or the
// browser's own words for the network failure.
QString describeLoadFailure(const QWebEngineLoadingInfo& info, const QString& certificateError) {
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain && !certificateError.isEmpty())
        return "its certificate is refused: " + certificateError;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return "the server answered with status " + QString::number(info.errorCode());
    QString text = info.errorString();
    if (text.isEmpty()) return "error " + QString::number(info.errorCode());
    // The browser names network failures as "net::ERR_CONNECTION_REFUSED": said in words,
    // "connection refused".
    if (text.startsWith("net::ERR_")) text = text.mid(9).toLower().replace('_', ' ');
    return text;
}

// The embedded browser's name in log messages: the page's own object name (wbPreviewImages, ...),
// else its view's.
QString pageName(const QWebEnginePage* page) {
    if (!page) return {};
    if (!page->objectName().isEmpty()) return page->objectName();
    return page->parent() ? page->parent()->objectName() : QString();
}

// How long the servers of other sites' images get to tell their sizes, all together.
constexpr int kSizeProbeTimeoutMs = 10000;

// The rows of an element read. Sizes that the page's resource timing could not give come from
// the file itself for local files, and, for pictures that loaded from another site (the page may
// not time those), from that site (ImageSizeProbe). A broken image keeps an empty size.
std::vector<ElementValues> parseValues(const QVariant& value, ImageSizeProbe* probe) {
    std::vector<ElementValues> out;
    const QJsonArray rows = QJsonDocument::fromJson(value.toString().toUtf8()).array();
    out.reserve(rows.size());
    QStringList unsized;
    for (const auto& row : rows) {
        const QJsonArray r = row.toArray();
        ElementValues v;
        v.src = r.at(0).toString().toStdString();
        v.fileSize = r.at(1).toString().toStdString();
        const QUrl url(r.at(0).toString());
        if (v.fileSize.empty() && url.isLocalFile()) {
            const QFileInfo file(url.toLocalFile());
            if (file.isFile()) v.fileSize = std::to_string(file.size());
        }
        const bool loaded = r.size() > 4 && r.at(4).toInt() == 1;
        if (v.fileSize.empty() && loaded && (url.scheme() == "http" || url.scheme() == "https"))
            unsized << r.at(0).toString();
        v.height = static_cast<std::int32_t>(r.at(2).toDouble());
        v.width = static_cast<std::int32_t>(r.at(3).toDouble());
        out.push_back(std::move(v));
    }
    if (probe && !unsized.isEmpty()) {
        const std::map<QString, qint64> sizes = probe->sizes(unsized, kSizeProbeTimeoutMs);
        for (ElementValues& v : out) {
            if (!v.fileSize.empty()) continue;
            const auto it = sizes.find(QString::fromStdString(v.src));
            if (it != sizes.end()) v.fileSize = std::to_string(it->second);
        }
    }
    return out;
}

class WebEngineDocument : public HtmlDocument {
public:
    explicit WebEngineDocument(WebEngineBrowser* owner) : m_owner(owner) {}

    std::shared_ptr<ElementCollection> images() override { return collection(CollectionKind::Images, {}); }
    std::shared_ptr<ElementCollection> all() override { return collection(CollectionKind::All, {}); }
    std::shared_ptr<ElementCollection> getElementsByTagName(const std::string& tag) override {
        return collection(CollectionKind::ByTagName, tag);
    }
    void clear() override { owner().pendingText().clear(); }
    void write(const std::string& text) override { owner().pendingText() += text; }
    void close() override { owner().showWrittenPage(owner().pendingText()); }

private:
    // Only the image collection looks beyond the page for sizes: the other collections are read
    // while waiting for a page, and their sizes are not shown.
    std::shared_ptr<ElementCollection> collection(CollectionKind kind, const std::string& tag) {
        QPointer<WebEngineBrowser> owner = m_owner;
        const bool images = kind == CollectionKind::Images;
        const QString script = QString::fromStdString(elementReadScript(kind, tag, images));
        return std::make_shared<SnapshotCollection>([owner, script, images] {
            if (!owner) throw Failure("The browser control is no longer there.");
            const QVariant rows = runPageScript(owner->page(), script);
            return parseValues(rows, images && owner ? owner->imageSizeProbe() : nullptr);
        });
    }

    WebEngineBrowser& owner() {
        if (!m_owner) throw Failure("The browser control is no longer there.");
        return *m_owner;
    }

    QPointer<WebEngineBrowser> m_owner;
};

}  // namespace

WebEngineBrowser::WebEngineBrowser(QWebEnginePage* page, QString baseFolder, QObject* parent)
    : QObject(parent), m_baseFolder(std::move(baseFolder)) {
    attach(page);
}

WebEngineBrowser::WebEngineBrowser(PageFactory makePage, QString baseFolder, QObject* parent)
    : QObject(parent), m_makePage(std::move(makePage)), m_baseFolder(std::move(baseFolder)) {}

QWebEnginePage* WebEngineBrowser::page() {
    // Made once: a page that has gone stays gone.
    if (m_makePage) attach(std::exchange(m_makePage, nullptr)());
    return m_page;
}

void WebEngineBrowser::attach(QWebEnginePage* page) {
    m_page = page;
    auto* s = page->settings();
    // Every image of a page gets a timing entry, not only the first 250: the script runs before
    // the page's own and before any picture has arrived.
    QWebEngineScript timingBuffer;
    timingBuffer.setName("tessaly-resource-timing-buffer");
    timingBuffer.setSourceCode(QString::fromStdString(resourceTimingBufferScript()));
    timingBuffer.setInjectionPoint(QWebEngineScript::DocumentCreation);
    timingBuffer.setWorldId(QWebEngineScript::MainWorld);
    timingBuffer.setRunsOnSubFrames(true);
    page->scripts().insert(timingBuffer);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        qCDebug(lcWebEngine) << pageName(m_page) << (ok ? "loaded" : "failed to load") << m_page->url().toString();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_loadError.clear();
            m_certificateError.clear();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_loadError = describeLoadFailure(info, m_certificateError);
        }
    });
    // A certificate that is not trusted is refused (the page does not load); its description
    // says more than the load failure does.
    connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
        m_certificateError = error.description();
    });
    // The request is not opened inside Qt: the handler opens the address where the person browses.
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (!m_newWindowHandler) return;
        const std::string address = request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
        // Handled after the signal returns: opening a window may wait for the browser, and the
        // page that asked should not wait inside its own signal.
        QMetaObject::invokeMethod(
            this, [this, address] { if (m_newWindowHandler) m_newWindowHandler(address); }, Qt::QueuedConnection);
    });
}

ImageSizeProbe* WebEngineBrowser::imageSizeProbe() {
    if (!m_sizeProbe && page()) m_sizeProbe = std::make_unique<ImageSizeProbe>(m_page->profile());
    return m_sizeProbe.get();
}

void WebEngineBrowser::setNewWindowHandler(std::function<void(const std::string&)> handler) {
    m_newWindowHandler = std::move(handler);
}

WebEngineBrowser::~WebEngineBrowser() = default;

QUrl WebEngineBrowser::addressToUrl(const std::string& address) {
    const QString text = QString::fromStdString(address);
    // A page key has no scheme ("host/page.html"): the web is meant. A local path stays a file.
    if (QFileInfo(text).isAbsolute() && QFileInfo::exists(text)) return QUrl::fromLocalFile(text);
    QUrl url = QUrl::fromUserInput(text);
    return url.isValid() ? url : QUrl(text);
}

void WebEngineBrowser::Navigate(const std::string& address) {
    if (!page()) throw Failure("The browser control is no longer there.");
    // Loading starts a few milliseconds after load(); the control counts as busy from now on.
    m_loading = true;
    m_loadError.clear();
    m_certificateError.clear();
    const QUrl url = addressToUrl(address);
    qCDebug(lcWebEngine) << pageName(m_page) << "navigates to" << url.toString();
    if (m_pictures) m_pictures->showing(url, false);
    m_page->load(url);
}

bool WebEngineBrowser::Busy() { return m_loading; }

std::string WebEngineBrowser::loadError() { return m_loading ? std::string() : m_loadError.toStdString(); }

int WebEngineBrowser::ReadyState() {
    if (!page()) throw Failure("The browser control is no longer there.");
    if (m_loading) return 1;
    return runPageScript(m_page, QString::fromStdString(readyStateScript())).toInt();
}

std::shared_ptr<HtmlDocument> WebEngineBrowser::Document() {
    if (!page()) throw Failure("The browser control is no longer there.");
    return std::make_shared<WebEngineDocument>(this);
}

void WebEngineBrowser::takePicturesFrom(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses,
                                        std::vector<std::int64_t> bytes) {
    if (!m_pictures && window && page()) m_pictures = BrowserPictures::create(m_page);
    if (m_pictures) m_pictures->arm(std::move(window), std::move(addresses), std::move(bytes));
}

void WebEngineBrowser::showWrittenPage(const std::string& html) {
    if (!page()) throw Failure("The browser control is no longer there.");
    m_loading = true;
    // Pages are UTF-8, whatever they declare themselves: the browser is told so, and a stray byte
    // becomes U+FFFD on the way. Text that is UTF-8 already (every page the program builds) goes
    // as it is, without a wide copy of a page of many megabytes.
    const QByteArrayView bytes(html.data(), static_cast<qsizetype>(html.size()));
    const bool valid = bytes.isValidUtf8();
    const QByteArray mended = valid ? QByteArray() : QString::fromUtf8(bytes).toUtf8();
    const QByteArrayView utf8 = valid ? bytes : QByteArrayView(mended);
    // Every page is shown from a file: text handed over in memory stays in the process page
    // after page. The file lives in the program's temporary folder, which goes at every end and
    // on a signal too; the previous page's file goes as this one replaces it.
    m_pageFolder = std::make_unique<QTemporaryDir>(sessionTempFolder() + "/page-XXXXXX");
    const QString path = m_pageFolder->filePath("page.html");
    // The page's relative addresses (its stylesheet, pictures) are based in the resource folder,
    // not in the temporary one: a <base> at the top of its head says so, unless it has its own.
    const qsizetype headAt = headContentStart(utf8);
    QByteArray baseTag;
    if (headAt >= 0) {
        const QString base = QUrl::fromLocalFile(QDir(m_baseFolder).absolutePath() + "/").toString(QUrl::FullyEncoded);
        baseTag = "<base href=\"" + base.toHtmlEscaped().toUtf8() + "\">";
    }
    const qsizetype split = std::max<qsizetype>(headAt, 0);
    QFile file(path);
    // A file carries no type: its byte order mark tells the browser the encoding.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF") != 3 ||
        file.write(utf8.data(), split) != split || file.write(baseTag) != baseTag.size() ||
        file.write(utf8.data() + split, utf8.size() - split) != utf8.size() - split)
        throw Failure("The page could not be written to " + path.toStdString() + ".");
    file.close();
    if (m_pictures) m_pictures->showing(QUrl::fromLocalFile(path), true);
    m_page->load(QUrl::fromLocalFile(path));
}

}  // namespace tessaly
