/*
 * Saves a list of image addresses into a folder. start() resets the state of a run and defers work
 * to the event loop. startMore() takes addresses from the queue and either asks the picture source
 * for a batch, writes bytes the source gave, or starts a network or data: job. Network jobs stream
 * into a temporary file through onReadyRead and onFinished. Every ending goes through endJob,
 * which drops the job and calls startMore and checkDone again, so the queue moves as jobs end.
 * commit renames a complete file to a free name, and finished() comes once the queue and the
 * active jobs are empty, or on cancel.
 */
#include "images/ImageDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>

#include "desktop/QtText.h"
#include "gallery/ImageSaveList.h"
#include "shared/Failure.h"

namespace tessaly {
namespace {

// A cookie jar that the embedded browser's cookie store fills.
class SharedCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // insertCookie and deleteCookie are protected in QNetworkCookieJar; these public wrappers let
    // the store's signals reach them.
    void add(const QNetworkCookie& cookie) { insertCookie(cookie); }
    void remove(const QNetworkCookie& cookie) { deleteCookie(cookie); }
};

QString limitText(qint64 bytes) { return toQString(sizeText(bytes)); }

// Only addresses that pass this check are offered to the picture source; data: and other addresses
// never wait for the browser.
bool isWebAddress(const QString& address) {
    return address.startsWith("http://", Qt::CaseInsensitive) || address.startsWith("https://", Qt::CaseInsensitive);
}

}  // namespace

ImageDownloader::ImageDownloader(QObject* parent) : QObject(parent) {}

ImageDownloader::~ImageDownloader() {
    if (m_running) {
        // Signals are blocked so the finished() that cancel emits reaches no receiver while this
        // object is being destroyed.
        blockSignals(true);
        cancel();
    }
}

void ImageDownloader::useCookiesOf(QWebEngineCookieStore* store) {
    if (!store) return;
    // The jar belongs to m_network. The lambdas use the jar as their context, so the connections
    // end when the jar is destroyed.
    auto* jar = new SharedCookieJar(&m_network);
    m_network.setCookieJar(jar);
    jar->setParent(&m_network);
    connect(store, &QWebEngineCookieStore::cookieAdded, jar, [jar](const QNetworkCookie& c) { jar->add(c); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, jar, [jar](const QNetworkCookie& c) { jar->remove(c); });
    // Loading makes the store emit cookieAdded for cookies it already holds, so the jar starts
    // filled.
    store->loadAllCookies();
}

void ImageDownloader::setPictureSource(PictureSource source, int batch) {
    m_source = std::move(source);
    // A batch below 1 becomes 1, so askBrowser always asks for at least one address.
    m_batch = batch < 1 ? 1 : batch;
}

qint64 ImageDownloader::bytesReceived() const {
    qint64 n = m_bytesSaved;
    // Active jobs add only their partial bytes; commit moves a finished job's bytes into
    // m_bytesSaved and zeroes `received`, so no byte is counted twice.
    for (const auto& job : m_active) n += job->received;
    return n;
}

bool ImageDownloader::start(const QStringList& addresses, const QString& folder, QString* error) {
    if (m_running) return false;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (error) *error = "The folder " + folder + " could not be made.";
        return false;
    }
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        if (error) *error = "The folder " + folder + " cannot be written.";
        return false;
    }
    m_folder = info.absoluteFilePath();
    m_queue.assign(addresses.begin(), addresses.end());
    m_saved.clear();
    m_failures.clear();
    m_bytesSaved = 0;
    m_fromBrowser = 0;
    m_useSource = static_cast<bool>(m_source);
    m_fromSource.clear();
    m_asked.clear();
    m_copiesLeft.clear();
    // Duplicates are counted: [a, b, a] gives a:2 and b:1, so the browser's bytes for a are kept
    // until its second copy is handled.
    for (const QString& address : addresses) ++m_copiesLeft[address.toStdString()];
    m_total = addresses.size();
    m_cancelled = false;
    m_running = true;
    // Work starts from the event loop, so that the caller sees progress() and finished() only
    // after start() has returned.
    QTimer::singleShot(0, this, [this] {
        startMore();
        // checkDone here ends a run whose list was empty or whose every entry failed at once.
        checkDone();
    });
    return true;
}

void ImageDownloader::startMore() {
    // An address waits while the browser has not yet answered for it.
    auto waitsForBrowser = [this](const QString& address) {
        // An address waits when it is absent from m_asked (not asked yet) or marked false (asked,
        // and askBrowser has not returned).
        if (!m_useSource || !isWebAddress(address)) return false;
        const auto it = m_asked.find(address.toStdString());
        return it == m_asked.end() || !it->second;
    };
    while (m_running && !m_cancelled && !m_queue.empty()) {
        const QString address = m_queue.front();
        if (waitsForBrowser(address)) {
            // m_asking means askBrowser is still under way higher on the stack, having come back
            // here through endJob during the source's wait, so no second batch is asked.
            if (m_asking) return;
            askBrowser();
            continue;
        }
        const auto given = m_fromSource.find(address.toStdString());
        const bool fromBrowser = given != m_fromSource.end();
        // The parallel limit applies only to network jobs; bytes the browser gave are written at
        // once.
        if (!fromBrowser && static_cast<int>(m_active.size()) >= m_maxParallel) break;
        m_queue.pop_front();
        auto job = std::make_unique<Job>();
        job->address = address;
        if (!fromBrowser) {
            startJob(std::move(job));
            continue;
        }
        // The bytes are kept only for the copies of the address still queued.
        PictureFile file;
        // With [a, b, a], the first a drops the count to 1 and copies the bytes; the second drops
        // it to 0, moves them and erases the entry.
        if (--m_copiesLeft[given->first] > 0) {
            file = given->second;
        } else {
            file = std::move(given->second);
            m_fromSource.erase(given);
        }
        // The browser's TooLarge verdict fails the address without making a file or trying the
        // network.
        if (file.state == PictureFile::State::TooLarge) {
            m_failures.push_back({address, "larger than the limit of " + limitText(m_maxBytes)});
            emit progress();
            continue;
        }
        // The temporary file sits in the target folder so that commit's rename stays in one
        // folder; auto-remove deletes it when the job is destroyed unless commit turns that off.
        job->file = std::make_unique<QTemporaryFile>(m_folder + "/.tessaly-XXXXXX.part");
        job->file->setAutoRemove(true);
        if (!job->file->open()) {
            m_failures.push_back({address, "no file could be written in the folder"});
            emit progress();
            continue;
        }
        // `job` is destroyed at the end of this iteration, which removes its file unless commit
        // renamed it.
        saveBytes(*job, file.bytes, QString::fromStdString(file.mediaType));
    }
    // The next batch is asked for while the network works on the fallbacks.
    if (m_useSource && !m_asking && m_running && !m_cancelled) {
        // Only the first m_batch queued addresses are looked at; if one still waits for the
        // browser, its batch is asked now and startMore runs again to use the answers.
        std::size_t looked = 0;
        for (const QString& address : m_queue) {
            if (++looked > static_cast<std::size_t>(m_batch)) break;
            if (waitsForBrowser(address)) {
                askBrowser();
                startMore();
                return;
            }
        }
    }
}

void ImageDownloader::askBrowser() {
    // The batch follows queue order, skipping non-web addresses and ones already asked; each is
    // marked false before the call, so a startMore reached during the call treats it as waiting.
    std::vector<std::string> batch;
    for (const QString& address : m_queue) {
        if (static_cast<int>(batch.size()) >= m_batch) break;
        if (!isWebAddress(address)) continue;
        std::string key = address.toStdString();
        if (m_asked.count(key)) continue;
        m_asked[key] = false;
        batch.push_back(std::move(key));
    }
    if (batch.empty()) return;
    m_asking = true;
    // The source's wait can destroy this object; the QPointer shows that, and after it no member
    // may be touched.
    const QPointer<ImageDownloader> alive(this);
    std::vector<PictureFile> files;
    bool stopped = false;
    try {
        // The browser works in a wait of its own; downloads under way go on meanwhile.
        files = m_source(batch, m_maxBytes);
    } catch (const Stopped&) {
        stopped = true;
    } catch (const std::exception&) {
        // The browser could not answer (its tab closed, it quit): the network fetches the rest.
        files.clear();
    }
    if (!alive) return;
    m_asking = false;
    // An answer of the wrong length drops the source for the rest of the run; this batch is still
    // marked answered, so its addresses go to the network.
    if (files.size() != batch.size()) {
        files.clear();
        m_useSource = false;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // A NotAvailable picture gets no entry in m_fromSource, so startMore fetches it over the
        // network.
        if (i < files.size() && files[i].state != PictureFile::State::NotAvailable)
            m_fromSource[batch[i]] = std::move(files[i]);
        m_asked[batch[i]] = true;
    }
    // Escape in the browser's wait stops the saving as Cancel does.
    if (stopped) cancel();
}

void ImageDownloader::startJob(std::unique_ptr<Job> owned) {
    Job& job = *owned;
    const std::string address = job.address.toStdString();
    // Addresses the check rejects fail at once and never take a network slot; the job is destroyed
    // on return.
    if (!isFetchableAddress(address)) {
        m_failures.push_back({job.address, "only http, https and data addresses are saved"});
        emit progress();
        return;
    }
    job.file = std::make_unique<QTemporaryFile>(m_folder + "/.tessaly-XXXXXX.part");
    job.file->setAutoRemove(true);
    if (!job.file->open()) {
        m_failures.push_back({job.address, "no file could be written in the folder"});
        emit progress();
        return;
    }
    if (job.address.startsWith("data:", Qt::CaseInsensitive)) {
        saveData(job);
        return;
    }
    QNetworkRequest request{QUrl(job.address)};
    // Qt aborts the request when no bytes move for m_stallMs.
    request.setTransferTimeout(m_stallMs);
    // Redirects are followed except to a less secure scheme, such as from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    job.reply = m_network.get(request);
    // The lambdas capture the raw pointer, which stays valid while the job is in m_active; endJob
    // disconnects the reply from this before erasing the job.
    Job* raw = owned.get();
    m_active.push_back(std::move(owned));
    connect(raw->reply, &QNetworkReply::metaDataChanged, this, [this, raw] {
        const QVariant length = raw->reply->header(QNetworkRequest::ContentLengthHeader);
        // Content-Length rejects a large image early; onReadyRead still checks the bytes actually
        // received, since the header can be missing or wrong.
        if (length.isValid() && length.toLongLong() > m_maxBytes) {
            fail(*raw, "larger than the limit of " + limitText(m_maxBytes));
            endJob(raw);
        }
    });
    connect(raw->reply, &QNetworkReply::readyRead, this, [this, raw] { (void)onReadyRead(raw); });
    connect(raw->reply, &QNetworkReply::finished, this, [this, raw] { onFinished(raw); });
}

void ImageDownloader::saveData(Job& job) {
    std::string mediaType, bytes;
    QString reason;
    if (!decodeDataAddress(job.address.toStdString(), mediaType, bytes)) {
        reason = "the data address could not be decoded";
    } else if (writeWhole(job, bytes, QString::fromStdString(mediaType), reason)) {
        emit progress();
        return;
    }
    m_failures.push_back({job.address, reason});
    emit progress();
}

void ImageDownloader::saveBytes(Job& job, const std::string& bytes, const QString& mediaType) {
    QString reason;
    if (writeWhole(job, bytes, mediaType, reason)) {
        ++m_fromBrowser;
        emit progress();
        return;
    }
    m_failures.push_back({job.address, reason});
    emit progress();
}

bool ImageDownloader::writeWhole(Job& job, const std::string& bytes, const QString& mediaType, QString& reason) {
    if (static_cast<qint64>(bytes.size()) > m_maxBytes) {
        reason = "larger than the limit of " + limitText(m_maxBytes);
        return false;
    }
    if (job.file->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !job.file->flush()) {
        reason = "the file could not be written: " + job.file->errorString();
        return false;
    }
    job.received = static_cast<qint64>(bytes.size());
    job.mediaType = mediaType;
    return commit(job, reason);
}

bool ImageDownloader::onReadyRead(Job* job) {
    if (!job->reply) return false;
    const QByteArray chunk = job->reply->readAll();
    // The check comes before the write, so the file never holds more than m_maxBytes. Example:
    // limit 50 MiB, 49 MiB received and a 2 MiB chunk fails.
    if (job->received + chunk.size() > m_maxBytes) {
        fail(*job, "larger than the limit of " + limitText(m_maxBytes));
        endJob(job);
        return false;
    }
    if (job->file->write(chunk) != chunk.size()) {
        fail(*job, "the file could not be written: " + job->file->errorString());
        endJob(job);
        return false;
    }
    job->received += chunk.size();
    if (!chunk.isEmpty()) emit progress();
    return true;
}

void ImageDownloader::onFinished(Job* job) {
    // The job has ended when the rest was over the limit or could not be written.
    if (!onReadyRead(job)) return;
    QNetworkReply* reply = job->reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString reason;
    // A network error with no HTTP status, or a status below 400, reports Qt's error text. A
    // status of 400 or more reports "the server answered 404" and the like. Status 0 without an
    // error reports "no answer".
    if (reply->error() != QNetworkReply::NoError && (status == 0 || status < 400)) {
        reason = reply->errorString();
    } else if (status >= 400 || status == 0) {
        reason = status ? "the server answered " + QString::number(status) : QString("no answer");
    } else {
        // The Content-Type header is passed as the media type used to name the file.
        job->mediaType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (!job->file->flush()) reason = "the file could not be written: " + job->file->errorString();
        else if (commit(*job, reason)) {
            endJob(job);
            emit progress();
            return;
        }
    }
    fail(*job, reason);
    endJob(job);
}

bool ImageDownloader::commit(Job& job, QString& reason) {
    const std::string base = safeFileName(job.address.toStdString(), job.mediaType.toStdString());
    const QDir dir(m_folder);
    // A rename never replaces a file that exists: when a name is taken meanwhile, the next is tried.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The callback tells uniqueFileName which names already exist in the folder.
        const std::string name = uniqueFileName(base, [&](const std::string& n) {
            return QFileInfo::exists(dir.filePath(toQString(n)));
        });
        const QString path = dir.filePath(toQString(name));
        // QFile::rename fails instead of overwriting when the target exists; auto-remove is then
        // turned off so destroying the job keeps the file.
        if (job.file->rename(path)) {
            job.file->setAutoRemove(false);
            m_saved.push_back(toQString(name));
            m_bytesSaved += job.received;
            job.received = 0;
            return true;
        }
        // When the name is still free, the rename failed for another reason, so trying other names
        // is pointless.
        if (!QFileInfo::exists(path)) {
            reason = "the file could not be named " + toQString(name) + ": " + job.file->errorString();
            return false;
        }
    }
    reason = "no free file name was found";
    return false;
}

void ImageDownloader::fail(Job& job, const QString& reason) {
    m_failures.push_back({job.address, reason});
    // Zeroing `received` drops the failed job's partial bytes from bytesReceived.
    job.received = 0;
}

void ImageDownloader::endJob(Job* job) {
    if (job->reply) {
        QNetworkReply* reply = job->reply;
        job->reply = nullptr;
        // Disconnecting first keeps abort(), which can emit finished, from running onFinished on
        // this job again.
        reply->disconnect(this);
        reply->abort();
        // deleteLater because endJob can run inside one of this reply's own signals.
        reply->deleteLater();
    }
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (it->get() == job) {
            // Removes the temporary file unless it was renamed.
            m_active.erase(it);
            break;
        }
    }
    // While cancelling, no new jobs start, and finished() is emitted by cancel itself.
    if (m_cancelled) return;
    startMore();
    checkDone();
}

void ImageDownloader::checkDone() {
    if (!m_running || !m_active.empty()) return;
    // A non-empty queue with no active jobs keeps the run going, for instance while askBrowser is
    // under way.
    if (!m_queue.empty() && !m_cancelled) return;
    m_running = false;
    m_fromSource.clear();
    emit finished();
}

void ImageDownloader::cancel() {
    if (!m_running) return;
    m_cancelled = true;
    m_queue.clear();
    m_fromSource.clear();
    // endJob erases the job it is given, so the back element changes each time until none are
    // left.
    while (!m_active.empty()) {
        Job* job = m_active.back().get();
        job->received = 0;
        endJob(job);
    }
    m_running = false;
    emit finished();
}

}  // namespace tessaly
