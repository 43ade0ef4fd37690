// The drop file: found and read at start-up, rewritten at shutdown. What each layout's lines
// hold is in its table (dropfile_layouts.cpp); dropfile_layout.cpp walks the tables.
#include <algorithm>
#include <cerrno>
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

namespace kit {

using dropfile::LineReader;

namespace {

auto& c = od_control;

// Cuts src to cap - 1 characters when it is longer; the result is NUL-terminated either way.
void copy_path(char* dest, size_t cap, const char* src) {
    std::snprintf(dest, cap, "%s", src);
}

// The directory part of a DOS name or Linux path, its separator included; empty for a bare name.
std::string directory_of(const std::string& file) {
    const size_t end = file.find_last_of("/\\");
    if (end != std::string::npos) return file.substr(0, end + 1);
    if (file.size() >= 2 && file[1] == ':') return file.substr(0, 2);  // C:NAME
    return {};
}

std::string name_of(const std::string& file) {
    const std::string dir = directory_of(file);
    return file.substr(dir.size());
}

}  // namespace

bool choose_drop_directory() {
    bool usable = true;
    kit.named_dropfile.clear();
    if (!od_control.info_path[0] && !default_path[0]) {
        // The BBS named the file itself: its directory is the drop-file directory.
        const std::string named = platform::settings::get("DOOR_DROP_FILE");
        if (!named.empty()) {
            kit.named_dropfile = named;
            const std::string dir = directory_of(named);
            copy_path(kit.ipath, sizeof kit.ipath, dir.size() < sizeof kit.ipath ? dir.c_str() : "");
            if (!kit.ipath[0] && dir.empty()) copy_path(kit.ipath, sizeof kit.ipath, ".\\");
            copy_path(default_path, sizeof default_path, kit.ipath);
            return true;
        }
        const std::string dir = platform::settings::get("DOOR_DROP_DIR");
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
    if (!default_path[0] && std::strlen(kit.ipath) <= 59)
        copy_path(default_path, sizeof default_path, kit.ipath);
    return usable;
}

std::string drop_directory() {
    if (kit.named_dropfile.empty()) return kit.ipath;
    const std::string dir = directory_of(kit.named_dropfile);
    return dir.empty() ? ".\\" : dir;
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

namespace {

DropfileFound read_found(const dropfile::Layout* layout, const platform::dos::File& file,
                         const std::string& dos_name, const char* name) {
    if (platform::trace::on())
        platform::trace::found_file(name, platform::dos::resolve(dos_name), file.get());
    LineReader reader(file.get());
    if (layout == &dropfile::kDoorSysFull) layout = &dropfile::door_sys_layout(reader);
    c.od_info_type = layout->info_type;
    const bool read = dropfile::read_layout(*layout, reader);
    kit.storestr.file = dos_name;
    kit.storestr.name = name;
    return read ? DropfileFound::Read : DropfileFound::Invalid;
}

// The file DOOR_DROP_FILE names, read in the layout its name says; no other file is looked at.
DropfileFound find_named(std::string* path, std::string* why) {
    const std::string& named = kit.named_dropfile;
    const std::string name = name_of(named);
    const dropfile::Layout* layout = dropfile::layout_named(name);
    if (path) *path = platform::dos::resolve(named);
    if (!layout) {
        if (platform::trace::on()) platform::trace::note("drop", "DOOR_DROP_FILE names no drop-file layout");
        return DropfileFound::NoLayout;
    }
    const platform::dos::File file = platform::dos::open(named, "r");
    if (!file) {
        if (why) *why = std::strerror(errno);
        if (platform::trace::on())
            platform::trace::note("drop", "the file DOOR_DROP_FILE names does not open: %s",
                                  std::strerror(errno));
        return DropfileFound::Missing;
    }
    return read_found(layout, file, named, name.c_str());
}

}  // namespace

DropfileFound find_dropfile(std::string* path, std::string* why) {
    if (c.od_rbbs_node < 1 || c.od_rbbs_node > 9) c.od_rbbs_node = 1;
    if (!kit.named_dropfile.empty()) return find_named(path, why);
    char dorinfo[16];
    std::snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", c.od_rbbs_node);

    for (const dropfile::Layout* layout : kSearchOrder) {
        const char* const file_name = layout->file_name ? layout->file_name : dorinfo;
        const std::string dos_name = makepath(kit.ipath, file_name);
        const platform::dos::File file = platform::dos::open(dos_name, "r");
        if (!file) continue;
        if (path) *path = platform::dos::resolve(dos_name);
        return read_found(layout, file, dos_name, file_name);
    }
    if (platform::trace::on())
        platform::trace::note("drop", "no drop file in %s", kit.ipath[0] ? kit.ipath : ".");
    return DropfileFound::Missing;
}

void read_dropfile() {
    if (!choose_drop_directory()) platform::console::local_line(kDropDirTooLong);
    std::string why;
    switch (find_dropfile(nullptr, &why)) {
        case DropfileFound::Read:
            break;
        case DropfileFound::Invalid:
            critical_error(kDropfileInvalid);
        case DropfileFound::NoLayout: {
            const std::string named = "DOOR_DROP_FILE \"" + kit.named_dropfile +
                                      "\" names no drop-file layout (" + kDropFileNames + ")\n";
            platform::console::local_line(named.c_str());
            critical_error(kDropfileMissing);
        }
        case DropfileFound::Missing:
            if (!kit.named_dropfile.empty()) {
                const std::string named = "DOOR_DROP_FILE \"" + kit.named_dropfile + "\": " + why + "\n";
                platform::console::local_line(named.c_str());
            }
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
    // A door that filled the control block itself names no file read: the layout's own name.
    if (kit.storestr.file.empty()) {
        kit.storestr.file = makepath(kit.ipath, layout->file_name);
        kit.storestr.name = layout->file_name;
    }
    const char* name = kit.storestr.name.c_str();
    if (!kit.storestr.rest_whole) {
        // The rewrite would lose the bytes past what was kept: the BBS's file stays as it is.
        if (platform::trace::on())
            platform::trace::note("drop", "not rewriting %s: more than %zu KB after its last line", name,
                                  dropfile::kRestCapacity / 1024);
        errno = EFBIG;
        rewrite_failed(name);
        return;
    }
    const std::string content = dropfile::write_layout(*layout);
    const bool replaced = dropfile::replace(kit.storestr.file, content);
    if (platform::trace::on()) {
        const auto lines = std::count(content.begin(), content.end(), '\n');
        if (replaced) {
            platform::trace::note("drop", "wrote %s (%ld lines)", name, static_cast<long>(lines));
        } else {
            platform::trace::note("drop", "could not rewrite %s: the old file stays", name);
        }
    }
    if (!replaced) rewrite_failed(name);
}

}  // namespace kit
