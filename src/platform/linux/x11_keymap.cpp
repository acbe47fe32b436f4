#include "platform/linux/x11_keymap.h"

#include <bit>
#include <memory>
#include <utility>

namespace wrenlow {
namespace {

struct XkbDescDeleter {
  void operator()(XkbDescPtr description) const { XkbFreeKeyboard(description, 0, True); }
};

// The group a key uses when the keyboard is in `group`: a key with fewer groups wraps, clamps or
// redirects the number as its own settings say.
int effective_group(XkbDescPtr xkb, KeyCode keycode, int group) {
  const int groups = XkbKeyNumGroups(xkb, keycode);
  if (group < groups) return group;
  const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
  switch (XkbOutOfRangeGroupAction(info)) {
    case XkbRedirectIntoRange: {
      const int redirected = XkbOutOfRangeGroupNumber(info);
      return redirected < groups ? redirected : 0;
    }
    case XkbClampIntoRange:
      return groups - 1;
    default:
      return group % groups;
  }
}

// The smallest modifier mask that selects `level` of a key type; Caps Lock does not count, since
// a lock cannot be held for one key.
std::optional<unsigned> level_modifiers(const XkbKeyTypeRec& type, int level) {
  if (level == 0) return 0u;
  std::optional<unsigned> best;
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& entry = type.map[i];
    if (!entry.active || entry.level != level || (entry.mods.mask & LockMask) != 0) continue;
    if (!best || std::popcount(entry.mods.mask) < std::popcount(*best)) best = entry.mods.mask;
  }
  return best;
}

// Keys that set a modifier while held, in the order they are preferred for it.
constexpr KeySym kModifierKeysyms[] = {XK_Shift_L, XK_Shift_R, XK_ISO_Level3_Shift, XK_ISO_Level5_Shift};

}  // namespace

Result<X11Keymap> X11Keymap::read(Display* display) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
    return fail("the X server has no XKEYBOARD extension");
  std::unique_ptr<XkbDescRec, XkbDescDeleter> xkb(
      XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd));
  if (!xkb || !xkb->map || !xkb->map->modmap) return fail("cannot read the keyboard layout");
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return fail("cannot read the keyboard state");

  X11Keymap keymap;
  keymap.min_keycode_ = xkb->min_key_code;
  keymap.modmap_.assign(static_cast<std::size_t>(xkb->max_key_code) + 1, 0);
  keymap.has_symbols_.assign(static_cast<std::size_t>(xkb->max_key_code) + 1, false);
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const auto keycode = static_cast<KeyCode>(code);
    keymap.modmap_[keycode] = xkb->map->modmap[keycode];
    const int groups = XkbKeyNumGroups(xkb.get(), keycode);
    if (groups == 0) continue;
    const int active = effective_group(xkb.get(), keycode, state.group);
    for (int group = 0; group < groups; ++group) {
      const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb.get(), keycode, group);
      const int width = XkbKeyGroupWidth(xkb.get(), keycode, group);
      for (int level = 0; level < width; ++level) {
        const KeySym keysym = XkbKeySymEntry(xkb.get(), keycode, level, group);
        if (keysym == NoSymbol) continue;
        keymap.has_symbols_[keycode] = true;
        keymap.symbols_.push_back({keysym, keycode, group == active, level, level_modifiers(type, level)});
      }
    }
  }

  for (KeySym wanted : kModifierKeysyms) {
    for (const Symbol& symbol : keymap.symbols_) {
      const unsigned mods = keymap.modmap_[symbol.keycode];
      if (symbol.keysym != wanted || symbol.level != 0 || std::popcount(mods) != 1) continue;
      const int bit = std::countr_zero(mods);
      if (keymap.modifier_keys_[bit] == 0) keymap.modifier_keys_[bit] = symbol.keycode;
    }
  }
  return keymap;
}

std::optional<X11Keymap::Placement> X11Keymap::typing(KeySym keysym) const {
  // Fewest modifiers first, then the lower level: Shift+` rather than AltGr+2 for "~" on AZERTY.
  const auto rank = [](const Symbol& s) { return std::pair(std::popcount(*s.modifiers), s.level); };
  const Symbol* best = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (symbol.keysym != keysym || !symbol.active_group || !symbol.modifiers) continue;
    bool reachable = true;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((*symbol.modifiers & (1u << bit)) && modifier_keys_[bit] == 0) reachable = false;
    if (reachable && (!best || rank(symbol) < rank(*best))) best = &symbol;
  }
  if (!best) return std::nullopt;
  return Placement{best->keycode, *best->modifiers};
}

std::optional<KeyCode> X11Keymap::key_carrying(KeySym keysym) const {
  const Symbol* best = nullptr;
  const auto rank = [](const Symbol& s) { return std::pair(s.active_group ? 0 : 1, s.level); };
  for (const Symbol& symbol : symbols_)
    if (symbol.keysym == keysym && (!best || rank(symbol) < rank(*best))) best = &symbol;
  if (!best) return std::nullopt;
  return best->keycode;
}

KeyCode X11Keymap::modifier_key(unsigned bit) const { return bit < 8 ? modifier_keys_[bit] : 0; }

unsigned X11Keymap::modifiers_of(KeyCode keycode) const { return keycode < modmap_.size() ? modmap_[keycode] : 0; }

std::vector<KeyCode> X11Keymap::empty_keycodes() const {
  std::vector<KeyCode> empty;
  for (int code = static_cast<int>(has_symbols_.size()) - 1; code >= min_keycode_; --code)
    if (!has_symbols_[static_cast<std::size_t>(code)]) empty.push_back(static_cast<KeyCode>(code));
  return empty;
}

void X11Keymap::lend(KeyCode keycode, KeySym keysym) {
  std::erase_if(symbols_, [&](const Symbol& symbol) { return symbol.keycode == keycode; });
  symbols_.push_back({keysym, keycode, true, 0, 0u});
  if (keycode < has_symbols_.size()) has_symbols_[keycode] = true;
}

}  // namespace wrenlow
