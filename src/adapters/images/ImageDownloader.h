#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser_host/BrowserHost.h"

class QNetworkReply;
class QTemporaryFile;
class QWebEngineCookieStore;

namespace tessaly {

// Saves images into a folder: http and https addresses from the browser that shows them where
// it can give their bytes (asked for in batches ahead of the downloads), else over the network
// (at most a few at a time); data: addresses decoded. Each image is written to a temporary file
// in the folder and renamed to its final name only when it is complete, so the folder holds whole
// files only; a name is never reused and an existing file is never overwritten. Runs on the
// caller's event loop.
class ImageDownloader : public QObject {
    Q_OBJECT
public:
    struct Failure {
        QString address;
        QString reason;
    };

    explicit ImageDownloader(QObject* parent = nullptr);
    ~ImageDownloader() override;

    // The largest image saved, in bytes; a larger one fails with a message.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    void setMaxParallel(int n) { m_maxParallel = n < 1 ? 1 : n; }
    // How long a download may go without receiving anything before it fails.
    void setStallTimeoutMs(int ms) { m_stallMs = ms; }
    // Sends the cookies of the embedded browser's profile with each request (kept up to date).
    void useCookiesOf(QWebEngineCookieStore* store);
    // Where pictures come from before the network: given addresses and the size limit, the
    // files the browser has (see BrowserWindow::pictures). A picture it cannot give is fetched
    // over the network; one it calls too large fails. Asked `batch` addresses at a time.
    using PictureSource =
        std::function<std::vector<PictureFile>(const std::vector<std::string>& addresses, std::int64_t maxBytes)>;
    void setPictureSource(PictureSource source, int batch = 24);

    // Starts saving `addresses` into `folder` (made when missing). False, with the reason in
    // `error`, when the folder cannot be made or written; nothing starts then.
    bool start(const QStringList& addresses, const QString& folder, QString* error = nullptr);
    // Stops every download at once; their temporary files are removed. finished() follows.
    void cancel();

    bool running() const { return m_running; }
    bool cancelled() const { return m_cancelled; }
    int total() const { return m_total; }
    // Images finished so far, saved or failed.
    int done() const { return m_saved.size() + m_failures.size(); }
    // Bytes received so far (saved images and the parts of those under way).
    qint64 bytesReceived() const;
    qint64 bytesSaved() const { return m_bytesSaved; }
    QString folder() const { return m_folder; }
    // The file names saved, in the order they were completed.
    const QStringList& savedFiles() const { return m_saved; }
    // How many of the images saved came from the browser rather than the network.
    int fromBrowser() const { return m_fromBrowser; }
    const QList<Failure>& failures() const { return m_failures; }

signals:
    void progress();
    void finished();

private:
    struct Job {
        QString address;
        QNetworkReply* reply = nullptr;
        std::unique_ptr<QTemporaryFile> file;
        qint64 received = 0;
        QString mediaType;
    };

    void startMore();
    void startJob(std::unique_ptr<Job> job);
    void saveData(Job& job);
    // Asks the picture source for the next batch of queued addresses it was not asked about.
    void askBrowser();
    // Saves bytes the browser gave, or counts the failure.
    void saveBytes(Job& job, const std::string& bytes, const QString& mediaType);
    // Writes a picture's whole bytes to its file and keeps it; false with `reason` when it cannot.
    bool writeWhole(Job& job, const std::string& bytes, const QString& mediaType, QString& reason);
    // False when the job ended (over the limit, or the file could not be written).
    bool onReadyRead(Job* job);
    void onFinished(Job* job);
    // Renames the complete temporary file to a free name; false with `reason` when it cannot.
    bool commit(Job& job, QString& reason);
    void fail(Job& job, const QString& reason);
    void endJob(Job* job);
    void checkDone();

    QNetworkAccessManager m_network;
    PictureSource m_source;
    int m_batch = 24;
    bool m_asking = false;
    bool m_useSource = false;  // for this run: there is a source and it has not failed
    // What the source answered, by address; an address it was asked about and has no entry for
    // is fetched over the network.
    std::unordered_map<std::string, PictureFile> m_fromSource;
    std::unordered_map<std::string, bool> m_asked;
    std::unordered_map<std::string, int> m_copiesLeft;  // queued copies of each address
    int m_fromBrowser = 0;
    std::deque<QString> m_queue;
    std::vector<std::unique_ptr<Job>> m_active;
    QString m_folder;
    QStringList m_saved;
    QList<Failure> m_failures;
    qint64 m_bytesSaved = 0;
    qint64 m_maxBytes = 50LL * 1024 * 1024;
    int m_maxParallel = 4;
    int m_stallMs = 30000;
    int m_total = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

}  // namespace tessaly
