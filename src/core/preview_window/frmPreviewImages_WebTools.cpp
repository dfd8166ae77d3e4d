#include "preview_window/frmPreviewImages.h"

// The web tool buttons. Not built yet: each does nothing.

namespace tessaly {

void frmPreviewImages::cmdCheckDomain_Click() {}
void frmPreviewImages::cmdInternetSpeed_Click() {}
void frmPreviewImages::cmdIpLocation_Click() {}
void frmPreviewImages::cmdSaveAsPDF_Click() {}
void frmPreviewImages::cmdSavePage_Click() {}
void frmPreviewImages::cmdTutorial_Click() {}

}  // namespace tessaly
