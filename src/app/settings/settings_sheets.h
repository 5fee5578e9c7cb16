#pragma once
// The settings sheet (identification, the vehicle half PanelPetrol and the kit half PanelKit)
// and the second settings sheet with the composition grid.
class QWidget;

namespace cs::app::settings {

QWidget* buildSettingsSheet();
QWidget* buildSettings2Sheet();

}  // namespace cs::app::settings
