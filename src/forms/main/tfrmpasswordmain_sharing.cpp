// Sharing by mail, the about box's links, backup and restore.
#include "forms/main/tfrmpasswordmain.h"

void TFrmPasswordMain::LShareItemClick() {}
void TFrmPasswordMain::LShareClick() {}
void TFrmPasswordMain::LExportClick() {}
void TFrmPasswordMain::LImportClick() {}
void TFrmPasswordMain::TextEmailClick() {}
void TFrmPasswordMain::TextURLClick() {}
