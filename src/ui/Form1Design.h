// The main window as designed, in twips from the client area's top left corner. Both window
// toolkits build their controls from this table.
#pragma once

#include <array>
#include <cstdint>

namespace tn::ui {

enum class Control { Command1, Command2, Command3, Text1, Image1, Label1 };

struct ControlDesign {
  Control id;
  const char* name;
  const char* text;
  int left, top, width, height;  // twips
  bool bigFont;                  // Tahoma 14.25 pt
};

inline constexpr const char* DesignTitle = "Trellan Updater";
inline constexpr const char* BuildDate = " 4-Oct-2017";
inline constexpr int ClientWidthTwips = 6795;
inline constexpr int ClientHeightTwips = 5565;
inline constexpr double BigFontPoints = 14.25;
// 0x00BBGGRR, as the designer stores colours.
inline constexpr std::uint32_t BackColor = 0x00E3F4FD;
inline constexpr std::uint32_t NoticeColor = 0x00800000;
inline constexpr const char* NoticeText =
    "Trellan Software \xC2\xB7 keep this window open until the update has finished";

inline constexpr std::array<ControlDesign, 6> Controls{{
    {Control::Command2, "Command2", "Update Trellan", 1650, 2025, 3345, 1020, true},
    {Control::Command3, "Command3", "Update Trellan Client", 1590, 3390, 3345, 1020, true},
    {Control::Command1, "Command1", "Exit", 5565, 4680, 1020, 435, false},
    {Control::Text1, "Text1", "Text1", 5670, 1035, 735, 2505, false},
    {Control::Image1, "Image1", "", 2520, 60, 1500, 1620, false},
    {Control::Label1, "Label1", NoticeText, 135, 5160, 6525, 435, false},
}};

// Twips to pixels: 1440 twips an inch.
inline int TwipsToPixels(int twips, double dpi) {
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

}  // namespace tn::ui
