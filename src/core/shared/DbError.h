#pragma once

#include "shared/Failure.h"

namespace tessaly::db {

// An error reported by the database, with its number and description.
class DbError : public tessaly::Failure {
public:
    using Failure::Failure;
};

// The database's file was deleted or moved while it was open. The connection is of no more use:
// whoever holds it lets it go, so that the next statement opens the file anew.
class DbFileGone : public DbError {
public:
    using DbError::DbError;
};

}  // namespace tessaly::db
