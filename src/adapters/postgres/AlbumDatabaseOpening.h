#pragma once

#include <memory>
#include <string>

#include "shared/Database.h"
#include "shared/SettingsStore.h"

namespace tessaly {

// The setting that names the album database: application Tessaly, section Albums, key Database.
constexpr const char* kAlbumDatabaseSettingApplication = "Tessaly";
constexpr const char* kAlbumDatabaseSettingSection = "Albums";
constexpr const char* kAlbumDatabaseSettingKey = "Database";

// Where the album database is: the option's value when given, else TESSALY_ALBUM_DB, else the
// setting, else albums.db in the data folder. A file path or a PostgreSQL connection URI.
std::string configuredAlbumDatabase(const std::string& optionValue, SettingsStore& settings);

// Opens the album database at `place`: a PostgreSQL server for a postgresql:// or postgres:// URI,
// else the SQLite file. Throws db::DbError with the reason; no message names a password.
std::shared_ptr<db::Connection> openAlbumDatabase(const std::string& place);

// The place as messages show it: a URI without its password, a path as it is.
std::string shownAlbumDatabase(const std::string& place);

}  // namespace tessaly
