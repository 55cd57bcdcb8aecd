// The core options RetroArch shows (version 2, in categories): the choices
// of the window's System, Video and Sound menus that a RetroArch user
// would miss, and the cartridge clock's time source.
#include "libretro/core.h"

#include <cstring>

#include "cart/cartridge_info.h"
#include "sound/sound.h"
#include "video/frame_output.h"
#include "video/palette.h"

namespace velnor::libretro {

namespace {

// The first string of each row is the key the definitions below name as their category. The row of
// nulls ends the list.
retro_core_option_v2_category kCategories[] = {
    {"system", "System", "Machine type, cartridge detection and clock."},
    {"video", "Video", "Palettes, colours, the Super GB border and frame mixing."},
    {"audio", "Audio", "Sound filtering."},
    {nullptr, nullptr, nullptr},
};

// The order of each option's values is part of its meaning: choice() returns a position, and
// applyOptions mostly stores that position as the setting itself. "sgb" is the sixth system type,
// so it becomes systemKind 5; a value put in before it would shift that. The row with a null key
// stops the loops in choice().
retro_core_option_v2_definition kDefinitions[] = {
    {"velnor_system_type", "System > Type", "Type",
     "The machine to run as. A change restarts the game.", nullptr, "system",
     {{"auto", "Automatic"}, {"gb", "GB Original"}, {"pocket", "GB Pocket"}, {"gba", "GBA"},
      {"color", "GB Color"}, {"sgb", "Super GB"}, {"sgb2", "Super GB 2"}, {nullptr, nullptr}},
     "auto"},
    {"velnor_unlicensed", "System > Unlicensed Mode", "Unlicensed Mode",
     "How the header of unlicensed cartridges is read; takes effect when a game is loaded.",
     nullptr, "system",
     {{"auto", "Auto"}, {"licheng", "Li Cheng (XingXing/Niutoude)"}, {"sintax", "Sintax"},
      {"disabled", "Disabled"}, {nullptr, nullptr}},
     "auto"},
    {"velnor_cart_clock", "System > Cartridge Clock", "Cartridge Clock",
     "What the clock of MBC3, HuC3 and TAMA5 cartridges follows: the host's clock, or the "
     "emulated frames (keeps netplay and movies in step). Takes effect when a game is loaded.",
     nullptr, "system", {{"host", "Host Clock"}, {"emulated", "Emulated"}, {nullptr, nullptr}},
     "host"},
    {"velnor_gb_palette", "Video > GB Colour", "GB Colour", "Palette of monochrome games.",
     nullptr, "video",
     {{"bw", "Black & White"}, {"gray", "Gray"}, {"brown", "LCD alike Brown"},
      {"green", "LCD alike Green"}, {nullptr, nullptr}},
     "bw"},
    {"velnor_real_colors", "Video > Realistic GBC/GBA Colours", "Realistic GBC/GBA Colours",
     "Colour correction of Color games as the screens showed them.", nullptr, "video",
     {{"enabled", nullptr}, {"disabled", nullptr}, {nullptr, nullptr}}, "enabled"},
    {"velnor_sgb_border", "Video > Super GB Border for Color Games", "Super GB Border for Color Games",
     "Color games that also support the Super GB: without its border, in colour with it, or "
     "started on the Super GB until the border arrives. Takes effect at the next reset.",
     nullptr, "video",
     {{"off", "Off"}, {"gbc_with_border", "GBC with SGB Border"},
      {"gbc_initial_border", "GBC with Initial SGB Border"}, {nullptr, nullptr}},
     "off"},
    {"velnor_mix_frames", "Video > Mix Frames", "Mix Frames",
     "Blends each picture with the previous ones, as the slow LCD did.", nullptr, "video",
     {{"off", "Off"}, {"on", "On"}, {"more", "On, Mix More Frames in GB Mode"}, {nullptr, nullptr}},
     "on"},
    {"velnor_lowpass", "Audio > Low Pass Filter", "Low Pass Filter", "Softens the sound.",
     nullptr, "audio",
     {{"none", "None"}, {"1", "Level 1"}, {"2", "Level 2"}, {nullptr, nullptr}}, "none"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

// The value's index among the option's values; 0 (the first) when the
// front end has none or an unknown one.
int choice(const char* key) {
    retro_variable var{key, nullptr};
    // A refused call and a null value are treated alike: the option's own default from the table
    // stands in.
    if (!environment(RETRO_ENVIRONMENT_GET_VARIABLE, &var) || !var.value) {
        for (const retro_core_option_v2_definition* d = kDefinitions; d->key; ++d)
            if (std::strcmp(d->key, key) == 0) var.value = d->default_value;
        // Still null only when the key is in no row, so a mistyped key quietly reads as the first
        // value.
        if (!var.value) return 0;
    }
    for (const retro_core_option_v2_definition* d = kDefinitions; d->key; ++d) {
        if (std::strcmp(d->key, key) != 0) continue;
        // The position is found by comparing text: "gbc_initial_border" matches the third value of
        // its option and gives 2.
        for (int i = 0; d->values[i].value; ++i)
            if (std::strcmp(d->values[i].value, var.value) == 0) return i;
    }
    return 0;
}

}  // namespace

void declareOptions() {
    unsigned version = 0;
    // With an older options interface nothing is declared; choice() then has the defaults to fall
    // back on.
    if (!environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) || version < 2) return;
    // Static, so the structure and the tables it points to outlive this call.
    static retro_core_options_v2 options{kCategories, kDefinitions};
    environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options);
}

// Brings the settings in line with the front end's choices. Palette, colours and system type are
// compared with the present value first, so a repeated call with nothing changed does not recolour
// or restart the game. With running false, these three are only stored.
void applyOptions(Core& c, bool running) {
    App& app = c.app;
    Settings& s = app.settings;
    Machine& m = *c.machine;

    // Unlicensed mode values in menu order: Auto 0, Li Cheng 2, Sintax 3, Disabled 1.
    static const int kUnlicensed[] = {0, 2, 3, 1};
    // The menu order differs from the setting's own numbers: "sintax" is choice 2 and is stored as
    // 3.
    s.unlicensedMode = kUnlicensed[choice("velnor_unlicensed")];
    c.emulatedClock = choice("velnor_cart_clock") == 1;
    s.gbcSgbBorder = choice("velnor_sgb_border");
    s.lowpassFilter = choice("velnor_lowpass");

    const int mix = choice("velnor_mix_frames");
    // The present callbacks are selected again only on a change, after the new value is stored.
    if (mix != s.mixFrames) {
        s.mixFrames = mix;
        selectPresentCallbacks(app);
    }

    // As the GB Colour menu: a Color game in Color mode keeps its palettes.
    const int palette = choice("velnor_gb_palette");
    if (palette != s.gbPalette) {
        s.gbPalette = palette;
        // The choice is stored even when a Color game keeps its own palettes; only the recolouring
        // is skipped.
        const bool colorGame = m.cgbMode && m.cartInfo && m.cartInfo->cgbSupport;
        if (running && !colorGame) applyMonoPalette(m, MonoPaletteForm::Menu);
    }
    // "enabled" is the first value, so position 0 means on.
    const bool realColors = choice("velnor_real_colors") == 0;
    if (realColors != s.realColors) {
        // A toggle gives the wanted value only when the setting differs from it, which the test
        // above ensures.
        if (running) toggleRealColors(app);
        else s.realColors = realColors;
    }

    // Comes last, so a restart finds every other option already in place. The new kind is stored
    // before restartKeepingBattery runs, and without a loaded ROM there is nothing to restart.
    const int kind = choice("velnor_system_type");
    if (kind != m.systemKind) {
        m.systemKind = kind;
        if (running && m.romLoaded) restartKeepingBattery(c);
    }
}

}  // namespace velnor::libretro
