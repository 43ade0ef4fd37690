// The drop file: found and read at start-up, rewritten at shutdown. What each layout's lines
// hold is in its table (dropfile_layouts.cpp); dropfile_layout.cpp walks the tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dropfile_layout.h"
#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/trace.h"

using dropfile::LineReader;

namespace {

auto& c = od_control;

// Cuts src to cap - 1 characters when it is longer; the result is NUL-terminated either way.
void copy_path(char* dest, size_t cap, const char* src) {
    std::snprintf(dest, cap, "%s", src);
}

}  // namespace

// Fills kit.ipath, which find_dropfile and write_dropfile build their paths from, so it has to run
// before them. info_path wins, then default_path, then DOOR_DROP_DIR, then the current directory.
// False means only that the setting was too long; kit.ipath is usable even then.
bool choose_drop_directory() {
    bool usable = true;
    if (!od_control.info_path[0] && !default_path[0]) {
        const std::string dir = platform::settings::get("DOOR_DROP_DIR");
        // 59 characters still fit with their NUL. A longer setting is refused whole, since a cut
        // path would name another directory.
        if (dir.size() >= sizeof default_path) {
            usable = false;
        } else {
            copy_path(default_path, sizeof default_path, dir.c_str());
        }
    }
    if (od_control.info_path[0]) {
        copy_path(kit.ipath, sizeof kit.ipath, od_control.info_path);
    } else if (default_path[0]) {
        copy_path(kit.ipath, sizeof kit.ipath, default_path);
    } else {
        copy_path(kit.ipath, sizeof kit.ipath, ".\\");
    }
    // 59 is the most default_path can hold; a longer directory is left out here and not stored cut
    // short.
    if (!default_path[0] && std::strlen(kit.ipath) <= 59)
        copy_path(default_path, sizeof default_path, kit.ipath);
    return usable;
}

namespace {

// The layouts in the order they are looked for; the first file that opens is read.
constexpr const dropfile::Layout* kSearchOrder[] = {
    &dropfile::kDorinfo,     &dropfile::kChainTxt,    &dropfile::kSfdoorsDat,
    &dropfile::kDoorSysFull, &dropfile::kCallinfoBbs, &dropfile::kDoor32Sys,
};

// The short door.sys layout belongs here although the search order lacks it: find_dropfile can
// switch to it once door.sys is open.
constexpr const dropfile::Layout* kRewritten[] = {
    &dropfile::kChainTxt,
    &dropfile::kSfdoorsDat,
    &dropfile::kDoorSysFull,
    &dropfile::kDoorSysShort,
};

}  // namespace

DropfileFound find_dropfile(std::string* path) {
    // The node must be one digit for the DORINFO name: 12 becomes 1 and gives DORINFO1.DEF. The
    // corrected value stays in the control block.
    if (c.od_rbbs_node < 1 || c.od_rbbs_node > 9) c.od_rbbs_node = 1;
    char dorinfo[16];
    std::snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", c.od_rbbs_node);

    for (const dropfile::Layout* layout : kSearchOrder) {
        const char* const file_name = layout->file_name ? layout->file_name : dorinfo;
        // makepath returns one shared buffer, so the name is copied before anything else can
        // overwrite it.
        const std::string dos_name = makepath(kit.ipath, file_name);
        const platform::dos::File file = platform::dos::open(dos_name, "r");
        if (!file) continue;
        if (platform::trace::on())
            platform::trace::found_file(file_name, platform::dos::resolve(dos_name), file.get());
        if (path) *path = platform::dos::resolve(dos_name);
        LineReader reader(file.get());
        // Both door.sys layouts go by one file name, so the open file itself has to decide which
        // of them applies.
        if (layout == &dropfile::kDoorSysFull) layout = &dropfile::door_sys_layout(reader);
        c.od_info_type = layout->info_type;
        // The first file that opens settles the search: an invalid one is reported, and later
        // layouts are not tried.
        return dropfile::read_layout(*layout, reader) ? DropfileFound::Read : DropfileFound::Invalid;
    }
    if (platform::trace::on())
        platform::trace::note("drop", "no drop file in %s", kit.ipath[0] ? kit.ipath : ".");
    return DropfileFound::Missing;
}

void read_dropfile() {
    // A setting that is too long only brings a message; the search goes on in the current
    // directory.
    if (!choose_drop_directory()) platform::console::local_line(kDropDirTooLong);
    switch (find_dropfile(nullptr)) {
        case DropfileFound::Read:
            break;
        case DropfileFound::Invalid:
            critical_error(kDropfileInvalid);
        case DropfileFound::Missing:
            critical_error(kDropfileMissing);
    }
    read_exitinfo();
}

// Null for a type that is not rewritten, such as INFO_NONE, which write_dropfile takes as nothing
// to do.
const dropfile::Layout* dropfile::layout_to_rewrite(int8_t info_type) {
    for (const Layout* layout : kRewritten) {
        if (layout->info_type == info_type) return layout;
    }
    return nullptr;
}

void write_dropfile() {
    const dropfile::Layout* layout = dropfile::layout_to_rewrite(c.od_info_type);
    if (!layout) {
        if (platform::trace::on()) platform::trace::note("drop", "the drop file read is not rewritten");
        return;
    }
    // The whole text is built in memory before the old file is touched.
    const std::string content = dropfile::write_layout(*layout);
    const bool replaced = dropfile::replace(makepath(kit.ipath, layout->file_name), content);
    if (platform::trace::on()) {
        const auto lines = std::count(content.begin(), content.end(), '\n');
        if (replaced) {
            platform::trace::note("drop", "wrote %s (%ld lines)", layout->file_name,
                                  static_cast<long>(lines));
        } else {
            platform::trace::note("drop", "could not rewrite %s: the old file stays", layout->file_name);
        }
    }
    if (!replaced) rewrite_failed(layout->file_name);
}
