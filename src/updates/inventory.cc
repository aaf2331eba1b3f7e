/*
 * Packs parsed update IDs into eight-byte handles and reads them back. A common-form ID lives
 * wholly in its handle. For another form, add stores the text and its bounds in the shared arrays
 * and the handle is a position there, so the readers branch on the form first.
 */
#include "updates/inventory.h"

#include <cstring>

std::optional<PackedId> Inventory::add(const UpdateIdView& id) {
  if (const std::optional<PackedId> common = PackedId::common(id.text)) return *common;
  // Both limits are tested before either array grows, so a refused ID leaves the inventory
  // unchanged.
  if (!fitsInventory(otherText.size() + id.text.size()) || !fitsInventory(otherIds.size() + 1)) return std::nullopt;
  // The offset is the text's size before the append below moves the end.
  otherIds.push_back({static_cast<uint32_t>(otherText.size()), static_cast<uint32_t>(id.text.size()), id.baseLength,
                      id.revision});
  otherText.append(id.text.data(), id.text.size());
  return PackedId::other(static_cast<uint32_t>(otherIds.size() - 1));
}

std::string_view Inventory::otherTextOf(PackedId id) const {
  const OtherId& other = otherIds[id.otherPosition()];
  return {otherText.data() + other.at, other.length};
}

UpdateId Inventory::split(PackedId id) const {
  if (!id.isCommon()) {
    const std::string_view text = otherTextOf(id);
    const uint32_t baseLength = otherIds[id.otherPosition()].baseLength;
    return {std::string(text), std::string(text.substr(0, baseLength)), revision(id)};
  }
  char text[PackedId::kLongestCommon];
  const size_t length = id.write(text);
  return {std::string(text, length), std::string(text, PackedId::kBaseDigits), id.revision()};
}

bool Inventory::hasText(PackedId id, std::string_view text) const {
  if (!id.isCommon()) return otherTextOf(id) == text;
  const std::optional<PackedId> common = PackedId::common(text);
  // The digit count is compared too, so "123456-1" does not match "123456-01".
  return common && *common == id;
}
