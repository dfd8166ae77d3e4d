/*
 * Shows the exception's what() text, so any std::exception can be reported, not only Failure.
 */
#include "shared/ShowFailure.h"

#include "shared/ProgramTexts.h"

namespace tessaly {

void showFailure(Prompts& prompts, const std::exception& failure, MsgIcon icon) {
    prompts.messageBox(failure.what(), kProgramTitle, icon, MsgButtons::Ok);
}

}  // namespace tessaly
