// Placeholder bodies; the import and export land next.
#include "gedcom_io/gedcom_io.h"

namespace gedcom_io {

void LoadGedcomFile(ui::Ui&, ui::FrameState&, store::WorkFiles&, const LoadCallbacks&) {}
void ChooseGedcomFile(ui::Ui&, ui::FrameState&) {}
void ImportGedcom(ui::Ui&, ui::FrameState&, store::WorkFiles&) {}
void SaveGedcomFile(ui::Ui&, ui::FrameState&, store::WorkFiles&, bool) {}
void AbortChanges(ui::Ui&, ui::FrameState&, store::WorkFiles&) {}
void EraseWorkFiles(ui::Ui&, ui::FrameState&, store::WorkFiles&) {}

}  // namespace gedcom_io
