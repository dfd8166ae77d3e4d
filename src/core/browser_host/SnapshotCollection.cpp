#include "browser_host/SnapshotCollection.h"

#include "shared/Failure.h"

namespace tessaly {
namespace {

class ValuesElement : public HtmlElement {
public:
    explicit ValuesElement(ElementValues v) : m_v(std::move(v)) {}
    std::string src() override { return m_v.src; }
    std::string fileSize() override { return m_v.fileSize; }
    std::int32_t height() override { return m_v.height; }
    std::int32_t width() override { return m_v.width; }

private:
    ElementValues m_v;
};

}  // namespace

std::int32_t SnapshotCollection::length() {
    m_values = m_reader();
    m_read = true;
    return static_cast<std::int32_t>(m_values.size());
}

std::shared_ptr<HtmlElement> SnapshotCollection::item(std::int32_t i) {
    if (!m_read) length();
    if (i < 0 || i >= static_cast<std::int32_t>(m_values.size())) throw Failure("Element index out of range.");
    return std::make_shared<ValuesElement>(m_values[i]);
}

}  // namespace tessaly
