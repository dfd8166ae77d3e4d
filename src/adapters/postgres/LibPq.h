#pragma once

#include <libpq-fe.h>

namespace tessaly {

// The PostgreSQL client library, loaded when the album database is first on a server. Most starts
// keep their albums in a SQLite file: they do not load libpq and the TLS, LDAP and Kerberos
// libraries it brings, which would otherwise be loaded and bound before the window opens.
struct LibPq {
    decltype(&::PQclear) PQclear;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQconsumeInput) PQconsumeInput;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQfname) PQfname;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQftype) PQftype;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQnotifies) PQnotifies;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQreset) PQreset;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQstatus) PQstatus;
};

// The library's functions, loaded on the first call (once for the program's life). Throws
// db::DbError (its text a clause: "the PostgreSQL client library ... could not be loaded ...") when the library or one
// of its functions cannot be loaded.
const LibPq& libPq();

}  // namespace tessaly
