// Menu navigation and activation: opening, closing, moving and scrolling menus,
// keyboard focus and highlight, hit testing, activating entries by kind (submenus,
// checkboxes, number entry, mouse plot, command dispatch, part lines, file rows).
#pragma once

#include <optional>
#include <string>

struct Editor;
struct MenuState;

// Where the frame loop continues after a menu action.
enum class Next {
    ToolStep,     // the current mouse tool sees the same event
    Bookkeeping,  // end-of-event bookkeeping, then the next pass
    NextPass,     // start the next loop pass directly
};

// Puts the four menu-bar entries into openEntries (start-up).
void initMenus(MenuState& menus);

// Index of the first entry whose box holds screen pixel x, y, else -1; sets
// hitSide and hitLastCell.
int findEntryAt(MenuState& menus, int x, int y, int rowHeight);

Next openMenu(Editor& editor, int menu);
void closeMenu(MenuState& menus, int menu);
// Activates entry `index` by its item kind (a click, Enter or its hotkey).
Next activateEntry(Editor& editor, int index);

// Menu keys: arrows, TAB, Enter and hotkeys, in that order. nullopt when the key
// is not a menu key (the loop then tries the camera keys).
std::optional<Next> handleMenuKey(Editor& editor, const std::string& key);

// The wheel turned with the pointer on entry `index`: scroll its list (file rows,
// part names); the caller adds overlay 2 and goes to the tool step.
void scrollEntry(Editor& editor, int index);

// Right-button menu drag: a new right click on a submenu entry starts it (returns
// true); while held, steps the menu by whole cells (returns true when moved).
bool startMenuDrag(Editor& editor, int index);
bool menuDragStep(Editor& editor);
