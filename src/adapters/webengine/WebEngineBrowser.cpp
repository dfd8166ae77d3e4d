#include "webengine/WebEngineBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <cmath>

#include "browser_host/DocumentScripts.h"
#include "browser_host/SnapshotCollection.h"
#include "shared/Failure.h"
#include "logging/Logging.h"
#include "webengine/PageScript.h"

namespace tessaly {
namespace {

// setHtml carries the page in a data: address, which fails silently from about 2 MB on; larger
// pages go through a file.
constexpr qsizetype kInlinePageLimit = 1500 * 1024;

// The embedded browser's name in log messages: its view's object name (wbPreviewImages, ...).
QString pageName(const QWebEnginePage* page) { return page && page->parent() ? page->parent()->objectName() : QString(); }

int px(float twips) { return static_cast<int>(std::lround(twips / 15.0f)); }

std::vector<ElementValues> parseValues(const QVariant& value) {
    std::vector<ElementValues> out;
    const QJsonArray rows = QJsonDocument::fromJson(value.toString().toUtf8()).array();
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const QJsonArray r = row.toArray();
        ElementValues v;
        v.src = r.at(0).toString().toStdString();
        v.fileSize = r.at(1).toString().toStdString();
        // Resource timing reports no size for local files: the file itself tells.
        const QUrl url(r.at(0).toString());
        if (v.fileSize.empty() && url.isLocalFile()) {
            const QFileInfo file(url.toLocalFile());
            if (file.isFile()) v.fileSize = std::to_string(file.size());
        }
        v.height = static_cast<std::int32_t>(r.at(2).toDouble());
        v.width = static_cast<std::int32_t>(r.at(3).toDouble());
        out.push_back(std::move(v));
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
    std::shared_ptr<ElementCollection> collection(CollectionKind kind, const std::string& tag) {
        QPointer<WebEngineBrowser> owner = m_owner;
        const QString script = QString::fromStdString(ElementReadScript(kind, tag));
        return std::make_shared<SnapshotCollection>([owner, script] {
            if (!owner) throw Failure("The browser control is no longer there.");
            return parseValues(runPageScript(owner->page(), script));
        });
    }

    WebEngineBrowser& owner() {
        if (!m_owner) throw Failure("The browser control is no longer there.");
        return *m_owner;
    }

    QPointer<WebEngineBrowser> m_owner;
};

}  // namespace

WebEngineBrowser::WebEngineBrowser(QWebEnginePage* page, Placer placer, QString baseFolder, QObject* parent)
    : QObject(parent), m_page(page), m_placer(std::move(placer)), m_baseFolder(std::move(baseFolder)) {
    auto* s = page->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        qCDebug(lcWebEngine) << pageName(m_page) << (ok ? "loaded" : "failed to load") << m_page->url().toString();
    });
}

WebEngineBrowser::~WebEngineBrowser() = default;

void WebEngineBrowser::setLeft(float twips) {
    m_left = twips;
    place();
}
void WebEngineBrowser::setTop(float twips) {
    m_top = twips;
    place();
}
void WebEngineBrowser::setWidth(float twips) {
    m_width = twips;
    place();
}
void WebEngineBrowser::setHeight(float twips) {
    m_height = twips;
    place();
}

void WebEngineBrowser::place() {
    if (m_placer) m_placer(px(m_left), px(m_top), px(m_width), px(m_height));
}

QUrl WebEngineBrowser::addressToUrl(const std::string& address) {
    const QString text = QString::fromStdString(address);
    // A page key has no scheme ("host/page.html"): the web is meant. A local path stays a file.
    if (QFileInfo(text).isAbsolute() && QFileInfo::exists(text)) return QUrl::fromLocalFile(text);
    QUrl url = QUrl::fromUserInput(text);
    return url.isValid() ? url : QUrl(text);
}

void WebEngineBrowser::Navigate(const std::string& address) {
    if (!m_page) throw Failure("The browser control is no longer there.");
    // Loading starts a few milliseconds after load(); the control counts as busy from now on.
    m_loading = true;
    const QUrl url = addressToUrl(address);
    qCDebug(lcWebEngine) << pageName(m_page) << "navigates to" << url.toString();
    m_page->load(url);
}

bool WebEngineBrowser::Busy() { return m_loading; }

int WebEngineBrowser::ReadyState() {
    if (!m_page) throw Failure("The browser control is no longer there.");
    if (m_loading) return 1;
    return runPageScript(m_page, QString::fromStdString(ReadyStateScript())).toInt();
}

std::shared_ptr<HtmlDocument> WebEngineBrowser::Document() {
    if (!m_page) throw Failure("The browser control is no longer there.");
    return std::make_shared<WebEngineDocument>(this);
}

void WebEngineBrowser::showWrittenPage(const std::string& html) {
    if (!m_page) throw Failure("The browser control is no longer there.");
    const QString text = QString::fromStdString(html);
    const QUrl base = QUrl::fromLocalFile(QDir(m_baseFolder).absolutePath() + "/");
    m_loading = true;
    // Pages are UTF-8, whatever they declare themselves: the browser is told so, and a stray byte
    // has already become U+FFFD on the way into the text.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() < kInlinePageLimit) {
        m_page->setContent(utf8, QStringLiteral("text/html;charset=UTF-8"), base);
        return;
    }
    m_pageFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_pageFolder->filePath("page.html");
    QFile file(path);
    // A file carries no type: its byte order mark tells the browser the encoding.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF") != 3 || file.write(utf8) != utf8.size())
        throw Failure("The page could not be written to " + path.toStdString() + ".");
    file.close();
    m_page->load(QUrl::fromLocalFile(path));
}

}  // namespace tessaly
