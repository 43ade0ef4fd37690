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

void copy_path(char* dest, size_t cap, const char* src) {
    std::snprintf(dest, cap, "%s", src);
}

// ipath from info_path, default_path (which DOOR_DROP_DIR may fill) or the current directory.
void choose_directory() {
    if (!od_control.info_path[0] && !default_path[0]) {
        const std::string dir = platform::settings::get("DOOR_DROP_DIR");
        if (dir.size() >= sizeof default_path) {
            platform::console::local_line("DOOR_DROP_DIR is longer than 59 characters; not used\n");
        } else {
            copy_path(default_path, sizeof default_path, dir.c_str());
        }
    }
    if (od_control.info_path[0]) {
        copy_path(ipath, sizeof ipath, od_control.info_path);
    } else if (default_path[0]) {
        copy_path(ipath, sizeof ipath, default_path);
    } else {
        copy_path(ipath, sizeof ipath, ".\\");
    }
    if (!default_path[0] && std::strlen(ipath) <= 59) copy_path(default_path, sizeof default_path, ipath);
}

// The layouts in the order they are looked for; the first file that opens is read.
constexpr const dropfile::Layout* kSearchOrder[] = {
    &dropfile::kDorinfo,     &dropfile::kChainTxt,    &dropfile::kSfdoorsDat,
    &dropfile::kDoorSysFull, &dropfile::kCallinfoBbs, &dropfile::kDoor32Sys,
};

constexpr const dropfile::Layout* kRewritten[] = {
    &dropfile::kChainTxt,
    &dropfile::kSfdoorsDat,
    &dropfile::kDoorSysFull,
    &dropfile::kDoorSysShort,
};

}  // namespace

void read_dropfile() {
    choose_directory();
    if (c.od_rbbs_node < 1 || c.od_rbbs_node > 9) c.od_rbbs_node = 1;
    char dorinfo[16];
    std::snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", c.od_rbbs_node);

    bool found = false;
    for (const dropfile::Layout* layout : kSearchOrder) {
        const char* const file_name = layout->file_name ? layout->file_name : dorinfo;
        const std::string dos_name = makepath(ipath, file_name);
        const platform::dos::File file = platform::dos::open(dos_name, "r");
        if (!file) continue;
        found = true;
        if (platform::trace::on())
            platform::trace::found_file(file_name, platform::dos::resolve(dos_name), file.get());
        LineReader reader(file.get());
        if (layout == &dropfile::kDoorSysFull) layout = &dropfile::door_sys_layout(reader);
        c.od_info_type = layout->info_type;
        if (!dropfile::read_layout(*layout, reader))
            critical_error("Critical Error [Brevannic]: Invalid door caller information file\n");
        break;
    }
    if (!found && platform::trace::on())
        platform::trace::note("drop", "no drop file in %s", ipath[0] ? ipath : ".");
    if (!found) critical_error("Critical Error [Brevannic]: Door caller information file missing.\n");
    read_exitinfo();
}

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
    const std::string content = dropfile::write_layout(*layout);
    const bool replaced = dropfile::replace(makepath(ipath, layout->file_name), content);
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
