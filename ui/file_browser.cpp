// The file browser of menu 30: a 14-row page of the working directory with a
// scroll bar, paging, the all-files filter and a way to change directory. The
// directory is read only when the page start changes, never on a plain redraw.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/file_browser.h"
#include "ui/menu_tables.h"
#include "ui/navigation.h"
#include "ui/prompt.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPageRows = 14;
constexpr int kRowCells = 36;
constexpr uint8_t kEmptyRow = 128;
constexpr char kUpArrow = 24;
constexpr char kDownArrow = 25;
constexpr char kTrack = static_cast<char>(178);
constexpr char kThumb = static_cast<char>(219);
constexpr std::string_view kEmptyListText = " << file list empty >>          ";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether name ends with the lower-case suffix, ignoring the case of the name.
bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lower(tail[i]) != suffix[i]) return false;
    return true;
}

// Case-insensitive order, byte order between names that differ only in case.
bool nameLess(const std::string& a, const std::string& b) {
    const bool shorter = a.size() < b.size();
    const size_t n = shorter ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char la = static_cast<unsigned char>(lower(a[i]));
        const unsigned char lb = static_cast<unsigned char>(lower(b[i]));
        if (la != lb) return la < lb;
    }
    if (a.size() != b.size()) return shorter;
    return a < b;
}

// The listing in phase order: model files, exchange files (STL, OBJ, PLY, 3MF;
// or all files with the filter on), then directories with ".." first. The directory's own order is
// arbitrary, so names are sorted within each phase.
std::vector<FileRow> listDirectory(bool allFiles) {
    std::vector<FileRow> listing;
    std::vector<std::string> models, stls, dirs;
    std::error_code ec;
    fs::directory_iterator it(".", ec);
    if (ec) return listing;  // unreadable: the empty list
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const bool directory = it->is_directory(typeError);
        std::string name = it->path().filename().string();
        if (directory)
            dirs.push_back(std::move(name));
        else if (allFiles || endsWithNoCase(name, ".kv"))
            models.push_back(std::move(name));
        else if (endsWithNoCase(name, ".stl") || endsWithNoCase(name, ".obj") || endsWithNoCase(name, ".ply") ||
                 endsWithNoCase(name, ".3mf"))
            stls.push_back(std::move(name));
        if (ec) break;
    }
    for (auto* phase : {&models, &stls, &dirs}) std::sort(phase->begin(), phase->end(), nameLess);

    std::error_code pathError;
    const fs::path here = fs::current_path(pathError);
    // ".." is offered when there is a known place above this one.
    const bool canGoUp = !pathError && here != here.root_path();
    listing.reserve(models.size() + stls.size() + dirs.size() + 1);
    for (auto& name : models) listing.push_back(FileRow{std::move(name), false});
    for (auto& name : stls) listing.push_back(FileRow{std::move(name), false});
    if (canGoUp) listing.push_back(FileRow{"..", true});
    for (auto& name : dirs) listing.push_back(FileRow{std::move(name), true});
    return listing;
}

// Reads the listing for the current page start; a start past the end shows the
// last file as the first row.
void readListing(Editor& e) {
    FileListState& f = e.fileList;
    const std::vector<FileRow> listing = listDirectory(optionSet(e.values, Flag::AllFiles));
    f.fileCount = static_cast<int>(listing.size());
    if (f.fileCount > 0 && f.fileListTop >= f.fileCount) f.fileListTop = f.fileCount - 1;
    f.fileListReadFor = f.fileListTop;
    for (int k = 0; k < kPageRows; ++k) {
        const size_t i = static_cast<size_t>(f.fileListTop) + k;
        f.rows[k] = i < listing.size() ? listing[i] : FileRow{};
    }
}

}  // namespace

void drawFileRow(Editor& e, int entryIndex) {
    FileListState& f = e.fileList;
    OpenEntry& en = e.menus.openEntries[entryIndex];
    Display& d = *e.display;
    const int r = std::min(f.rowCounter, kPageRows - 1);
    en.aux = static_cast<uint8_t>(r);
    if (r == 0 && f.fileListTop != f.fileListReadFor) readListing(e);
    d.locate(en.row, en.column);
    if (f.fileCount == 0) {
        // Every row is an empty first row; the counter stays at 0.
        d.print(kEmptyListText);
        en.aux = kEmptyRow;
        return;
    }

    char text[kRowCells];
    std::memset(text, ' ', sizeof text);
    if (r + static_cast<long long>(f.fileListTop) >= f.fileCount) {
        en.aux = static_cast<uint8_t>(en.aux + kEmptyRow);
    } else {
        const FileRow& row = f.rows[r];
        std::memcpy(text, row.name.data(), std::min<size_t>(row.name.size(), kRowCells));
        if (row.directory) std::memcpy(text + 29, " <DIR> ", 7);
    }
    f.thumbRow = static_cast<int>(static_cast<long long>(f.fileListTop) * 12 / f.fileCount) + 1;
    char mark = kTrack;
    if (r == 0) mark = kUpArrow;
    if (r == f.thumbRow) mark = kThumb;
    if (r == kPageRows - 1) mark = kDownArrow;
    text[kRowCells - 1] = mark;
    d.print(std::string_view(text, kRowCells));
    f.rowCounter++;
}

Next activateFileRow(Editor& e, int entryIndex) {
    FileListState& f = e.fileList;
    const OpenEntry& en = e.menus.openEntries[entryIndex];
    const int r = en.aux & 127;
    if (e.menus.hitLastCell) {
        // The scroll column: arrows step one file (repeating while held), the track pages.
        if (r == 0 && f.fileListTop > 0) {
            f.fileListTop--;
            f.autoRepeat = true;
        } else if (r == kPageRows - 1) {
            f.fileListTop++;
            f.autoRepeat = true;
        } else {
            if (r < f.thumbRow) f.fileListTop -= kPageRows;
            if (r > f.thumbRow) f.fileListTop += kPageRows;
            f.fileListTop = std::max(f.fileListTop, 0);
        }
        e.loop.overlayRequest = kRedrawOverlay;
        return Next::ToolStep;
    }
    if (en.aux < kEmptyRow) {
        const FileRow& row = f.rows[r];
        if (!row.directory) {
            openModelFileCommand(e, row.name);
            e.model.modelChanged = true;
            e.loop.renderRequest = true;
            return Next::Bookkeeping;
        }
        std::error_code ec;
        fs::current_path(row.name, ec);  // a directory that cannot be entered changes nothing
        markFileListStale(f);
    }
    e.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

Next openDroppedPath(Editor& e, const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        fs::current_path(path, ec);  // a folder that cannot be entered changes nothing, as in the list
        markFileListStale(e.fileList);
        e.loop.overlayRequest = kRedrawFrame;
        return Next::ToolStep;
    }
    openModelFileCommand(e, path);
    e.model.modelChanged = true;
    e.loop.renderRequest = true;
    return Next::Bookkeeping;
}

Next pageFileList(Editor& e) {
    FileListState& f = e.fileList;
    f.fileListTop = e.menus.hitSide > 0 ? f.fileListTop + kPageRows : std::max(f.fileListTop - kPageRows, 0);
    e.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

Next askFileListPath(Editor& e) {
    const std::string path = askText(e, "    FILE LIST - enter path    ");
    std::error_code ec;
    if (!path.empty()) fs::current_path(path, ec);  // a failure changes nothing and is not reported
    markFileListStale(e.fileList);
    e.loop.overlayRequest = kRedrawFrame;
    return Next::ToolStep;
}

void scrollFileList(FileListState& f, int notches) { f.fileListTop = std::max(f.fileListTop + 4 * notches, 0); }

void markFileListStale(FileListState& f) {
    f.fileListTop = 0;
    f.fileListReadFor = 1;
}

bool startThumbDrag(Editor& e, int entryIndex) {
    FileListState& f = e.fileList;
    if (entryIndex < 0 || entryIndex >= e.menus.entryCount) return false;
    const OpenEntry& en = e.menus.openEntries[entryIndex];
    if (menuItem(en.item).kind != Kind::FileRow || !e.menus.hitLastCell || f.fileCount == 0) return false;
    if ((en.aux & 127) != f.thumbRow) return false;
    f.thumbDrag = true;
    return true;
}

bool thumbDragStep(Editor& e) {
    FileListState& f = e.fileList;
    LoopState& L = e.loop;
    if (!f.thumbDrag) return false;
    if (!(L.buttons & kLeftButton)) {
        f.thumbDrag = false;
        return false;
    }
    // Each whole row the pointer moves scrolls a twelfth of the list.
    const int rh = e.settings.rowHeight;
    const int n = (L.mouseY - L.lastMouseY) / rh;
    if (n == 0) return false;
    f.fileListTop = std::max(static_cast<int>(static_cast<long long>(f.fileCount) * n / 12) + f.fileListTop, 0);
    L.lastMouseY += rh * n;
    L.overlayRequest = kRedrawOverlay;
    return true;
}
