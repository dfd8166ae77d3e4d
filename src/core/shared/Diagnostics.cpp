#include "shared/Diagnostics.h"

namespace tessaly {
namespace {

// Set once at start, before any window exists; the program runs its logic on one thread.
DiagnosticSink g_sink;

}  // namespace

void setDiagnosticSink(DiagnosticSink sink) { g_sink = sink; }

bool diagnosticsOn(DiagnosticArea area) { return g_sink.enabled && g_sink.write && g_sink.enabled(area); }

void writeDiagnostic(DiagnosticArea area, const std::string& text) {
    if (g_sink.write) g_sink.write(area, text);
}

}  // namespace tessaly
