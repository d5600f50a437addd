#pragma once

// The programs the launcher knows about, in the order it lists them.
// Plain data so the table reads like the list it is.

#include <array>

namespace launcher {

struct CatalogueEntry {
    const char* executable;  // file name without platform suffix, UTF-8
    const char* description; // one line, UTF-8
    const char* icon;        // Qt resource path, or nullptr for a drawn icon
    unsigned colour;         // 0xRRGGBB, background of the drawn icon
};

inline constexpr std::array<CatalogueEntry, 11> catalogue{{
    {"Lumidrome", "屏幕演示：在黑色窗口里用计时器画图、移动控件（八种动画）",
     ":/icons/screen_demo/screen.ico", 0x37474f},
    {"计算器", "计算器：四则运算、百分比、正负号、清除",
     ":/icons/calculator/calculator.ico", 0x546e7a},
    {"car", "小汽车：用计数循环让汽车在窗口底部行驶", nullptr, 0xc62828},
    {"Drivette", "短道小车：带空循环延时的慢行", nullptr, 0xef6c00},
    {"Wingle", "蝴蝶：计时器让两张图片轮流出现，蝴蝶向右上方飞", nullptr, 0x8e24aa},
    {"气球", "气球：计数循环让气球升到窗口顶部", nullptr, 0xd81b60},
    {"泡沫", "泡沫：计时器在图片框里画随机彩色圆圈", nullptr, 0x0288d1},
    {"Hello", "欢迎窗口：一句问候和一个退出按钮", nullptr, 0x2e7d32},
    {"Clockrest", "剩余时间：今年还剩几天、今天还剩几小时、这小时还剩几分钟", nullptr, 0x5d4037},
    {"Labelfit", "标签换行：AutoSize 和 WordWrap 如何让标签适应文字", nullptr, 0x00897b},
    {"Railboard", "列车时刻表：选择到站，显示到达时间", nullptr, 0x3949ab},
}};

} // namespace launcher
