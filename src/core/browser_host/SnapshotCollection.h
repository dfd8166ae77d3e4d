#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"

namespace tessaly {

struct ElementValues {
    std::string src;
    std::string fileSize;
    std::int32_t height = 0;
    std::int32_t width = 0;
};

// A collection read in one go: length() reads the whole collection as it is now (one round trip
// to the page), and item(i) answers from what that read saw. Reading again refreshes it, so the
// collection stays live across waits. snapshot() reads the collection once more and gives that
// read, which nothing refreshes.
class SnapshotCollection : public ElementCollection {
public:
    using Reader = std::function<std::vector<ElementValues>()>;
    explicit SnapshotCollection(Reader reader) : m_reader(std::move(reader)) {}

    std::int32_t length() override;
    std::shared_ptr<HtmlElement> item(std::int32_t i) override;
    std::shared_ptr<ElementCollection> snapshot() override;

private:
    Reader m_reader;
    std::vector<ElementValues> m_values;
    bool m_read = false;
};

}  // namespace tessaly
