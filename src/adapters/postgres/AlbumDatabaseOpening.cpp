/*
 * Decides where the album database lives and opens it with the connection type its address calls
 * for.
 */
#include "postgres/AlbumDatabaseOpening.h"

#include <cstdlib>

#include "postgres/PostgresConnection.h"
#include "sqlite/SqliteConnection.h"

namespace tessaly {

std::string configuredAlbumDatabase(const std::string& optionValue, SettingsStore& settings) {
    if (!optionValue.empty()) return optionValue;
    // A variable or setting that is set but empty counts as unset, so the search goes on to the
    // next source.
    if (const char* env = std::getenv("TESSALY_ALBUM_DB"); env && *env) return env;
    if (auto v = settings.getSetting(kAlbumDatabaseSettingApplication, kAlbumDatabaseSettingSection,
                                     kAlbumDatabaseSettingKey);
        v && !v->empty())
        return *v;
    return albumDatabasePath("");
}

std::shared_ptr<db::Connection> openAlbumDatabase(const std::string& place) {
    if (isPostgresAddress(place)) return PostgresConnection::connect(place);
    return SqliteConnection::openFile(place);
}

std::string shownAlbumDatabase(const std::string& place) {
    // Delegates to withoutPassword, which returns anything that is not a PostgreSQL URI unchanged.
    return withoutPassword(place);
}

}  // namespace tessaly
