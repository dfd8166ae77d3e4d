/*
 * Provides the fixed collections that snapshot() returns and the SnapshotCollection that reads a
 * page's collection through a reader function. The elements handed out are ValuesElement objects
 * that each hold a copy of one entry, so later reads of the page never change them. The base
 * snapshot() fixes only the length and still asks the live collection for each item.
 * SnapshotCollection::snapshot() fixes the values themselves.
 */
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

// The shared bounds check: any index outside 0..size-1 throws Failure, so an empty read rejects
// every index.
std::shared_ptr<HtmlElement> valuesAt(const std::vector<ElementValues>& values, std::int32_t i) {
    if (i < 0 || i >= static_cast<std::int32_t>(values.size())) throw Failure("Element index out of range.");
    return std::make_shared<ValuesElement>(values[static_cast<std::size_t>(i)]);
}

// Values read once; nothing reads the page again.
class FixedValuesCollection : public ElementCollection {
public:
    explicit FixedValuesCollection(std::vector<ElementValues> values) : m_values(std::move(values)) {}
    std::int32_t length() override { return static_cast<std::int32_t>(m_values.size()); }
    std::shared_ptr<HtmlElement> item(std::int32_t i) override { return valuesAt(m_values, i); }
    std::shared_ptr<ElementCollection> snapshot() override { return std::make_shared<FixedValuesCollection>(m_values); }

private:
    std::vector<ElementValues> m_values;
};

// The length as read once; the elements come from the live collection.
class FixedLengthCollection : public ElementCollection {
public:
    explicit FixedLengthCollection(std::shared_ptr<ElementCollection> live)
        : m_live(std::move(live)), m_length(m_live->length()) {}
    std::int32_t length() override { return m_length; }
    std::shared_ptr<HtmlElement> item(std::int32_t i) override {
        if (i < 0 || i >= m_length) throw Failure("Element index out of range.");
        return m_live->item(i);
    }

private:
    std::shared_ptr<ElementCollection> m_live;
    std::int32_t m_length;
};

// A collection that shares its owner's lifetime without owning it: the snapshot of a collection
// the caller holds by reference.
struct Unowned {
    void operator()(ElementCollection*) const {}
};

}  // namespace

std::shared_ptr<ElementCollection> ElementCollection::snapshot() {
    // The snapshot holds this collection through a deleter that does nothing, so it must not
    // outlive the collection it was taken from.
    return std::make_shared<FixedLengthCollection>(std::shared_ptr<ElementCollection>(this, Unowned{}));
}

std::int32_t SnapshotCollection::length() {
    // Each length() call runs the reader again and replaces the values, so item() answers from the
    // latest read.
    m_values = m_reader();
    m_read = true;
    return static_cast<std::int32_t>(m_values.size());
}

std::shared_ptr<HtmlElement> SnapshotCollection::item(std::int32_t i) {
    // An item() call before any length() triggers one read first, and later item() calls reuse
    // that read until length() is called again.
    if (!m_read) length();
    return valuesAt(m_values, i);
}

std::shared_ptr<ElementCollection> SnapshotCollection::snapshot() {
    return std::make_shared<FixedValuesCollection>(m_reader());
}

}  // namespace tessaly
