#pragma once

#include "shared/Failure.h"

namespace tessaly::db {

// An error reported by the database, with its number and description.
class DbError : public tessaly::Failure {
public:
    using Failure::Failure;
};

}  // namespace tessaly::db
