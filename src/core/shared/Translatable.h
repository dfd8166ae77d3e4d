#pragma once

// Texts that core hands to the windows to show (messages, captions, prompts) are marked with
// TESSALY_TR_NOOP: the mark leaves the text as it is in core, and the translation tools collect it
// under its context. The windows translate such a text by its exact wording when they show it;
// a text built from parts (a message with a name in it) has no entry of its own and is shown as
// core made it. Texts written into pages, the album database and files are data and never marked.
#define TESSALY_TR_NOOP(context, text) text

namespace tessaly {

// The context of every text marked in core.
constexpr const char* kMessagesContext = "Messages";

}  // namespace tessaly
