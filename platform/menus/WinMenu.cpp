// The menu model behind HMENU. It is built as a shared library so that a menu made by the
// context-menu host and filled by a module it loads is one menu, whichever side calls.
#include "platform/menus/WinMenu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"

namespace {

// The one value for "no such item": the lookups below return it on failure, and SetMenuDefaultItem
// takes it as the request to have no default at all.
constexpr UINT kNoItem = 0xFFFFFFFF;
// The flags that an item keeps as its state.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

struct Item {
  UINT flags = 0;  // MF_SEPARATOR, MF_POPUP and the state flags
  // Stays 0 for separators and submenu items, which MakeItem gives no identifier.
  UINT id = 0;
  // A handle, not a pointer, so it may outlive its menu: destroying a submenu directly leaves this
  // value in the parent, and Find then yields null for it.
  HMENU submenu = nullptr;
  std::string text;
};

struct Menu {
  std::vector<Item> items;
};

// Handles are numbers never reused, so that a stale handle never reaches a newer menu.
struct MenuTable {
  // Recursive because GetMenuDefaultItem calls itself for a submenu while it already holds the
  // lock.
  std::recursive_mutex mutex;
  // The map owns the menus through pointers, so a Menu* from Find stays valid while other menus
  // are made or destroyed, and ends only when its own entry is erased.
  std::map<std::uintptr_t, std::unique_ptr<Menu>> menus;
  std::uintptr_t next = 0x20000;
};

MenuTable& Table() {
  static MenuTable table;
  return table;
}

// Takes no lock, like Destroy, Locate, MakeItem and StateOf: the caller must hold the table's
// mutex for as long as it uses the result. A null handle finds nothing, since keys start at
// 0x20000.
Menu* Find(HMENU handle) {
  auto& table = Table();
  const auto it = table.menus.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.menus.end() ? nullptr : it->second.get();
}

HMENU Create() {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t key = table.next;
  // The first menus get 0x20000, 0x20004, 0x20008. All lie above 0xFFFF, so a 16-bit command never
  // equals a submenu's handle when Locate compares the two.
  table.next += 4;
  table.menus.emplace(key, std::make_unique<Menu>());
  return reinterpret_cast<HMENU>(key);
}

void Destroy(HMENU handle) {
  auto& table = Table();
  const auto it = table.menus.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.menus.end()) return;
  const std::unique_ptr<Menu> menu = std::move(it->second);
  // The entry goes before the submenus are visited. The recursion changes the map, and a menu
  // reached a second time is then simply not found, which ends the recursion even if menus contain
  // each other.
  table.menus.erase(it);
  for (const Item& item : menu->items) {
    if (item.submenu) Destroy(item.submenu);
  }
}

// Where Locate found an item. A null menu means not found; otherwise menu may be a submenu of the
// one searched, so callers must change place.menu and not the handle they were given. The index
// holds only until that menu's items change.
struct Place {
  Menu* menu = nullptr;
  std::size_t index = 0;
};

// An item by position, or by command searched depth first through the submenus, as the window
// system does. A submenu item is found by command through its submenu's handle.
Place Locate(HMENU handle, UINT item, UINT flags) {
  Menu* menu = Find(handle);
  if (!menu) return {};
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return {};
    return {menu, item};
  }
  // The first match in depth-first order wins. With a submenu holding command 7 followed by an
  // outer item 7, the search for 7 returns the submenu and its index, not the outer item.
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const Item& candidate = menu->items[i];
    if (candidate.flags & MF_POPUP) {
      if (reinterpret_cast<std::uintptr_t>(candidate.submenu) == item) return {menu, i};
      const Place inside = Locate(candidate.submenu, item, flags);
      // A miss inside a submenu, or a submenu that no longer exists, lets the search go on with
      // the next item here.
      if (inside.menu) return inside;
    } else if (!(candidate.flags & MF_SEPARATOR) && candidate.id == item) {
      return {menu, i};
    }
  }
  return {};
}

// The item that flags describe; false when a popup's submenu is not a menu.
bool MakeItem(UINT flags, UINT_PTR id, LPCSTR text, Item& item) {
  // Addressing bits are dropped here, so callers can pass their flags unchanged: MF_BYPOSITION |
  // MF_POPUP | MF_CHECKED (0x0418) is stored as 0x0018.
  item.flags = flags & (kStateFlags | MF_SEPARATOR | MF_POPUP);
  item.text.clear();
  item.id = 0;
  item.submenu = nullptr;
  if (flags & MF_SEPARATOR) {
    // A separator wins over MF_POPUP, so no item is both, and id is never read as a submenu handle
    // for it.
    item.flags &= ~MF_POPUP;
    return true;
  }
  if (text) item.text = text;
  if (flags & MF_POPUP) {
    item.submenu = reinterpret_cast<HMENU>(id);
    return Find(item.submenu) != nullptr;
  }
  item.id = static_cast<UINT>(id);
  return true;
}

// For a submenu item the number of its sub-items, capped at 255, is added in bits 8 to 15: three
// sub-items and no state flags give 0x0310. A submenu that is gone counts as 0.
UINT StateOf(const Item& item) {
  UINT state = item.flags;
  if (item.flags & MF_POPUP) {
    const Menu* submenu = Find(item.submenu);
    state |= static_cast<UINT>(submenu ? std::min<std::size_t>(submenu->items.size(), 0xFF) : 0)
             << 8;
  }
  return state;
}

}  // namespace

HMENU CreateMenu() { return Create(); }

HMENU CreatePopupMenu() { return Create(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(Table().mutex);
  if (!Find(menu)) return FALSE;
  Destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(Table().mutex);
  return Find(menu) ? TRUE : FALSE;
}

BOOL InsertMenuA(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  std::lock_guard lock(Table().mutex);
  Menu* menu = Find(handle);
  if (!menu) return FALSE;
  Item item;
  // The item is built before the menu is touched, so a bad submenu handle leaves the menu as it
  // was.
  if (!MakeItem(flags, id, text, item)) return FALSE;
  if (flags & MF_BYPOSITION) {
    // A position past the end is cut to the end: position 7 in a menu of three items inserts at 3.
    const std::size_t at = std::min<std::size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  const Place place = Locate(handle, position, flags);
  if (!place.menu) {
    // An unknown command appends, as the window system does.
    menu->items.push_back(std::move(item));
    return TRUE;
  }
  // The command may have been found in a submenu, and the new item then goes there, just before
  // it.
  place.menu->items.insert(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index),
                           std::move(item));
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  // The largest position is cut to the item count by InsertMenuA, which makes this an append.
  return InsertMenuA(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, id, text);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, position, flags);
  if (!place.menu) return FALSE;
  Item item;
  if (!MakeItem(flags, id, text, item)) return FALSE;
  Item& old = place.menu->items[place.index];
  // A submenu that the item no longer opens is destroyed, as the window system does.
  if ((old.flags & MF_POPUP) && old.submenu != item.submenu) Destroy(old.submenu);
  // The default mark survives the change, so giving the default item a new text or state does not
  // cost the menu its default.
  item.flags |= old.flags & MF_DEFAULT;
  old = std::move(item);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, position, flags);
  if (!place.menu) return FALSE;
  // The submenu's entry stays in the table, so its handle still works; whoever removed the item
  // must destroy the submenu or attach it again.
  place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, position, flags);
  if (!place.menu) return FALSE;
  // Read before the erase, which ends the item that holds the handle.
  const HMENU submenu = place.menu->items[place.index].submenu;
  place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  if (submenu) Destroy(submenu);
  return TRUE;
}

int GetMenuItemCount(HMENU handle) {
  std::lock_guard lock(Table().mutex);
  const Menu* menu = Find(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  std::lock_guard lock(Table().mutex);
  const Menu* menu = Find(handle);
  if (!menu || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) {
    return kNoItem;
  }
  const Item& item = menu->items[static_cast<std::size_t>(position)];
  // A separator gives 0, the id it was made with.
  return (item.flags & MF_POPUP) ? kNoItem : item.id;
}

HMENU GetSubMenu(HMENU handle, int position) {
  std::lock_guard lock(Table().mutex);
  const Menu* menu = Find(handle);
  if (!menu || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) {
    return nullptr;
  }
  // Null for an item that opens no submenu, as for a bad position.
  return menu->items[static_cast<std::size_t>(position)].submenu;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, item, flags);
  if (!place.menu) return 0;
  const std::string& text = place.menu->items[place.index].text;
  // Tested before size, so a caller can ask for the length with any size.
  if (!buffer) return static_cast<int>(text.size());
  // A negative size would become a huge length in the cast below.
  if (size <= 0) return 0;
  return static_cast<int>(text::CopyCut(text, buffer, static_cast<std::size_t>(size)));
}

namespace menus {

// Returns a copy made under the lock, so it stays good when the menu changes later. A missing item
// and one without text both give an empty string.
std::string ItemText(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, item, flags);
  return place.menu ? place.menu->items[place.index].text : std::string();
}

}  // namespace menus

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, item, flags);
  return place.menu ? StateOf(place.menu->items[place.index]) : kNoItem;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard lock(Table().mutex);
  // check carries both the way of addressing and the new state: MF_BYPOSITION | MF_CHECKED
  // (0x0408) checks the item at a position.
  const Place place = Locate(menu, item, check);
  if (!place.menu) return kNoItem;
  Item& found = place.menu->items[place.index];
  const DWORD before = found.flags & MF_CHECKED;
  // MF_UNCHECKED is 0, so clearing the bit first is what unchecks an item.
  found.flags = (found.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(Table().mutex);
  const Place place = Locate(menu, item, enable);
  if (!place.menu) return static_cast<BOOL>(kNoItem);
  Item& found = place.menu->items[place.index];
  const BOOL before = static_cast<BOOL>(found.flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together. A grayed item (1) set to MF_DISABLED ends as 2 and the call
  // returns 1; MF_ENABLED, being 0, leaves neither.
  found.flags = (found.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return before;
}

BOOL SetMenuDefaultItem(HMENU handle, UINT item, UINT by_position) {
  std::lock_guard lock(Table().mutex);
  Menu* menu = Find(handle);
  if (!menu) return FALSE;
  // The item count stands for "no item": the loop below then clears the old default and nothing is
  // marked.
  std::size_t index = menu->items.size();
  if (item != kNoItem) {
    if (by_position) {
      index = item;
    } else {
      // Only this menu's own items can be its default.
      const auto it = std::find_if(menu->items.begin(), menu->items.end(), [item](const Item& i) {
        return !(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item;
      });
      index = static_cast<std::size_t>(it - menu->items.begin());
    }
    // Also catches a command that was not found, whose index is the count. Returning here, before
    // any flag is cleared, keeps the old default.
    if (index >= menu->items.size()) return FALSE;
  }
  for (Item& each : menu->items) each.flags &= ~MF_DEFAULT;
  if (index < menu->items.size()) menu->items[index].flags |= MF_DEFAULT;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU handle, UINT by_position, UINT flags) {
  std::lock_guard lock(Table().mutex);
  const Menu* menu = Find(handle);
  if (!menu) return kNoItem;
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const Item& item = menu->items[i];
    if (!(item.flags & MF_DEFAULT)) continue;
    // A disabled default counts as no default unless the caller asks for it, and the search does
    // not go on to later items.
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) && !(flags & GMDI_USEDISABLED)) return kNoItem;
    if ((item.flags & MF_POPUP) && (flags & GMDI_GOINTOPOPUPS)) {
      // The submenu's own default is preferred. By position, the result then counts within that
      // submenu, not within this menu.
      const UINT inner = GetMenuDefaultItem(item.submenu, by_position, flags);
      if (inner != kNoItem) return inner;
    }
    return by_position ? static_cast<UINT>(i) : item.id;
  }
  return kNoItem;
}
