#pragma once

#include <string>
#include <utility>

namespace tessaly {

// The parts of core that leave notes for developers and bug reports.
enum class DiagnosticArea { Gallery, Albums, Pages };

// Where core's diagnostic notes go. They are never shown in a window; the program routes them to
// its logging categories (off at debug level unless switched on). With no sink set, or a sink
// whose `enabled` says no, a note costs one call and its text is never built.
struct DiagnosticSink {
    bool (*enabled)(DiagnosticArea) = nullptr;
    void (*write)(DiagnosticArea, const std::string&) = nullptr;
};

void setDiagnosticSink(DiagnosticSink sink);
bool diagnosticsOn(DiagnosticArea area);
void writeDiagnostic(DiagnosticArea area, const std::string& text);

// Leaves the note `makeText()` in `area` when that area's notes are wanted.
template <class MakeText>
void diagnose(DiagnosticArea area, MakeText&& makeText) {
    if (diagnosticsOn(area)) writeDiagnostic(area, std::forward<MakeText>(makeText)());
}

}  // namespace tessaly
