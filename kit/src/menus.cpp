// od_lightbar_menu and od_hotkey_menu: a choice taken with the cursor keys and a bar, or with a
// hot key alone.
#include <cctype>
#include <cstring>

#include "kit/od_door.h"
#include "kit_globals.h"

namespace kit {

namespace {

// Shows a list of choices and waits for a key that takes one, giving back its index, or
// OD_MENU_ESCAPE. od_lightbar_menu draws through Lightbar and moves the bar itself, but hands over
// to od_hotkey_menu when the caller has neither ANSI nor AVATAR. Both clamp the count first and
// look keys up with choice_of, which asks hot_key, the same source the printed "[X]" labels use.
constexpr int kEscape = 27;
constexpr int kMostChoices = 32;
constexpr int kMostWidth = 78;

// The hot key of choice i, lower case; 0 when it has none.
int hot_key(const char* const* items, const char* hot_keys, int i) {
    if (hot_keys) {
        // Choices past the end of a short hot_keys string have no key, and the string is not read
        // beyond its NUL.
        if (std::strlen(hot_keys) <= static_cast<size_t>(i)) return 0;
        const auto key = static_cast<unsigned char>(hot_keys[i]);
        return key == ' ' ? 0 : std::tolower(key);
    }
    for (const char* p = items[i] ? items[i] : ""; *p; ++p) {
        // The first letter or digit serves, so "(Q)uit" gives 'q'. The cast matters because
        // isalnum and tolower are undefined for negative char values.
        const auto ch = static_cast<unsigned char>(*p);
        if (std::isalnum(ch)) return std::tolower(ch);
    }
    return 0;
}

// The choice a key is the hot key of, or -1.
int choice_of(const char* const* items, const char* hot_keys, int count, int key) {
    // A 0 must not get through, as it would match a choice without a hot key; above 0xFF tolower
    // is undefined.
    if (key <= 0 || key > 0xFF) return -1;
    const int lower = std::tolower(key);
    for (int i = 0; i < count; ++i) {
        // When two choices share a key the first one wins.
        if (hot_key(items, hot_keys, i) == lower) return i;
    }
    return -1;
}

int clamp_count(int count) {
    return count < 0 ? 0 : (count > kMostChoices ? kMostChoices : count);
}

// Keeps the caller's items pointer, not a copy, so the texts must stay valid and unchanged while
// the menu is up. Rows are padded to the widest text, cut at kMostWidth, so that the bar has one
// length throughout.
class Lightbar {
  public:
    Lightbar(const char* const* items, int count, int row, int col, int normal, int bar)
        : items_(items), count_(count), row_(row), col_(col), normal_(normal), bar_(bar) {
        for (int i = 0; i < count_; ++i) {
            const int length = static_cast<int>(strnlen(text(i), kMostWidth));
            if (length > width_) width_ = length;
        }
    }

    void draw(int i, bool under_bar) const {
        char cells[kMostWidth];
        const char* t = text(i);
        const int length = static_cast<int>(strnlen(t, kMostWidth));
        std::memcpy(cells, t, static_cast<size_t>(length));
        // width_ is the largest of these same lengths, so the padding count cannot be negative. No
        // NUL is added, since od_disp gets the size.
        std::memset(cells + length, ' ', static_cast<size_t>(width_ - length));
        od_set_attrib(under_bar ? bar_ : normal_);
        od_set_cursor(row_ + i, col_);
        od_disp(cells, width_, 1);
        od_set_cursor(row_ + i, col_);
    }

  private:
    const char* text(int i) const { return items_[i] ? items_[i] : ""; }

    const char* const* items_;
    int count_;
    int row_;
    int col_;
    int normal_;
    int bar_;
    int width_ = 0;
};

}  // namespace

}  // namespace kit

int od_lightbar_menu(const char* const* items, int count, const char* hot_keys, int row, int col,
                     int normal_attrib, int bar_attrib, int start) {
    if (!kit::kit.inited) od_init();
    if (!od_control.caller_ansi && !od_control.od_avatar) return od_hotkey_menu(items, count, hot_keys);
    count = kit::clamp_count(count);
    if (count == 0) return OD_MENU_ESCAPE;
    const uint8_t colour_before = kit::kit.cur_attrib;
    kit::Lightbar menu(items, count, row, col, normal_attrib, bar_attrib);
    int current = start >= 0 && start < count ? start : 0;
    for (int i = 0; i < count; ++i) menu.draw(i, i == current);
    menu.draw(current, true);  // leaves the cursor on the bar

    // The loop relies on this value being negative: taken >= 0 is its sign that a choice was made.
    int taken = OD_MENU_ESCAPE;
    for (;;) {
        const int key = od_get_key_code(1);
        int next = current;
        if (key == '\r') {
            taken = current;
            break;
        }
        if (key == kit::kEscape) break;
        if (key == OD_KEY_UP || key == OD_KEY_LEFT) {
            next = current == 0 ? count - 1 : current - 1;
        } else if (key == OD_KEY_DOWN || key == OD_KEY_RIGHT) {
            next = current + 1 == count ? 0 : current + 1;
        } else if (key == OD_KEY_HOME) {
            next = 0;
        } else if (key == OD_KEY_END) {
            next = count - 1;
        } else if (const int chosen = kit::choice_of(items, hot_keys, count, key); chosen >= 0) {
            next = chosen;
            taken = chosen;
        }
        // A choice taken by hot key passes through here too, so the bar moves to it before the
        // loop ends.
        if (next != current) {
            menu.draw(current, false);
            menu.draw(next, true);
            current = next;
        }
        if (taken >= 0) break;
    }
    // 255 marks an attribute that is not known, so there is nothing to put back.
    if (colour_before != 255) od_set_attrib(colour_before);
    return taken;
}

int od_hotkey_menu(const char* const* items, int count, const char* hot_keys) {
    if (!kit::kit.inited) od_init();
    count = kit::clamp_count(count);
    for (int i = 0; i < count; ++i) {
        const int key = kit::hot_key(items, hot_keys, i);
        od_printf("[%c] %.*s\n\r", key ? std::toupper(key) : ' ', kit::kMostWidth, items[i] ? items[i] : "");
    }
    od_disp_str("Your choice? ");
    for (;;) {
        // With no choices, or none that has a hot key, Escape is the one key that ends this loop.
        const int key = od_get_key_code(1);
        if (key == kit::kEscape) {
            od_disp_str("\n\r");
            return OD_MENU_ESCAPE;
        }
        if (const int chosen = kit::choice_of(items, hot_keys, count, key); chosen >= 0) {
            od_printf("%c\n\r", std::toupper(kit::hot_key(items, hot_keys, chosen)));
            return chosen;
        }
    }
}
