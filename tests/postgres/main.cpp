#include <gtest/gtest.h>

#include <QCoreApplication>

#include "PostgresTestServer.h"

// The tests reach the server with the password file the start script wrote, as the program's
// users would: the password is on no command line and in no URI.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const tessaly::test::PgServerInfo server = tessaly::test::sharedServer();
    qputenv("PGPASSFILE", QByteArray::fromStdString(server.passfile()));
    ::testing::InitGoogleTest(&argc, argv);
    if (!server.running()) {
        std::fprintf(stderr,
                     "No test PostgreSQL server: run the tests through ctest, or start one first with\n"
                     "  bash tests/postgres/postgres-server.sh start %s\n",
                     server.folder.c_str());
    }
    return RUN_ALL_TESTS();
}
