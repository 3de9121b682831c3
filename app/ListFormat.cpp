/*
 * Turns the surveyed disks into the text or the JSON form of the list. For text, Lines asks one
 * helper per group of facts, drops the groups that come back empty, joins the rest and puts a
 * refusal last. For JSON, Json opens the array and Device adds one object per disk through the
 * same writer. Names, paths and mount points pass through Printable in the text form, while the
 * JSON form hands them over unchanged and relies on the writer's escaping.
 */
#include "ListFormat.h"

#include <cstdio>

#include "JsonWriter.h"
#include "PrintableText.h"
#include "ToolTexts.h"

namespace {

// An empty field leaves the group alone, and the separator is added only after existing text, so
// none ends up leading or doubled.
void Append(std::string& group, const std::string& field) {
  if (!field.empty()) {
    group += (group.empty() ? "" : tooltext::kListSeparator) + field;
  }
}

std::string SizeGroup(const KtListedDisk& disk) {
  // Without a medium the byte count is not looked at.
  if (!disk.medium) {
    return tooltext::kNoCard;
  }
  return list_format::ReadableSize(disk.bytes) + tooltext::kListBytesOpen +
         std::to_string(disk.bytes) + tooltext::kListBytesClose;
}

std::string KindGroup(const KtListedDisk& disk) {
  const KtDiskTraits& traits = disk.traits;
  std::string group = traits.transport.empty() ? tooltext::kListUnknownBus : traits.transport;
  // The backing file is attached directly to the transport as part of the same field; the traits
  // below go through Append and become fields of their own.
  if (disk.backingFile) {
    group += tooltext::kListBackingFileOf + Printable(*disk.backingFile);
  }
  if (traits.removable) {
    Append(group, tooltext::kListRemovable);
  }
  if (traits.hotplug) {
    Append(group, tooltext::kListHotPluggable);
  }
  if (traits.memoryCard) {
    Append(group, tooltext::kListMemoryCard);
  }
  return group;
}

std::string IdentityGroup(const KtListedDisk& disk) {
  std::string maker;
  // One space joins vendor and model when both have text. If one is missing no stray space
  // remains, and if both are, the serial opens the group.
  for (const auto& part : {disk.vendor, disk.model}) {
    if (part) {
      if (!maker.empty()) {
        maker += ' ';
      }
      maker += Printable(*part);
    }
  }
  std::string group = maker;
  if (disk.serial) {
    Append(group, tooltext::kListSerial + Printable(*disk.serial));
  }
  return group;
}

std::string FirmwareGroup(const ListEntry& card) {
  if (!card.disk.medium) {
    // The size group already says that there is no card, so this one is left empty for Lines to
    // drop.
    return {};
  }
  // Tests whether there is an answer at all; the dereference below gives the answer itself. Not
  // read and read without finding a partition are thus told apart.
  if (!card.firmwarePartition) {
    return tooltext::kListNotRead;
  }
  return *card.firmwarePartition ? tooltext::kListFirmwarePartition
                                 : tooltext::kListNoFirmwarePartition;
}

std::string PartitionsGroup(const KtListedDisk& disk) {
  std::string group;
  for (const KtListedDisk::Partition& partition : disk.partitions) {
    std::string field = Printable(partition.path);
    for (const std::string& point : partition.mountPoints) {
      // Mount points extend their partition's own field, so the list separator stands only between
      // partitions.
      field += tooltext::kMountedOn + Printable(point);
    }
    Append(group, field);
  }
  // The heading is added only to a group with content; a heading alone would not be empty and
  // Lines would print it.
  return group.empty() ? group : tooltext::kListPartitions + group;
}

// File systems mounted from the disk itself or from a device stacked on it.
std::string OtherMountsGroup(const KtListedDisk& disk) {
  std::string group;
  for (const KtDiskUse& use : disk.otherMounts) {
    Append(group, Printable(use.device) + tooltext::kMountedOn + Printable(use.place));
  }
  return group.empty() ? group : tooltext::kListMounted + group;
}

// Writes one element into the array Json has open. Every key is written for every disk, with null
// or a fixed word where a value is absent, so a reader can count on the same set of keys.
void Device(JsonWriter& json, const ListEntry& card) {
  const KtListedDisk& disk = card.disk;
  json.BeginObject();
  json.Key("path").String(disk.path);
  json.Key("bytes").Number(disk.bytes);
  json.Key("block_size").Number(disk.blockSize);
  json.Key("transport").String(disk.traits.transport.empty() ? "unknown" : disk.traits.transport);
  json.Key("removable").Bool(disk.traits.removable);
  json.Key("hotplug").Bool(disk.traits.hotplug);
  json.Key("memory_card").Bool(disk.traits.memoryCard);
  json.Key("vendor").OptionalString(disk.vendor);
  json.Key("model").OptionalString(disk.model);
  json.Key("serial").OptionalString(disk.serial);
  json.Key("medium").Bool(disk.medium);
  json.Key("backing_file").OptionalString(disk.backingFile);
  // The writer skips the comma for the value right after a key, so exactly one value must follow
  // in either branch.
  json.Key("firmware_partition");
  if (card.firmwarePartition) {
    json.Bool(*card.firmwarePartition);
  } else {
    json.Null();
  }
  json.Key("partitions").BeginArray();
  for (const KtListedDisk::Partition& partition : disk.partitions) {
    json.BeginObject().Key("path").String(partition.path);
    json.Key("bytes").Number(partition.bytes);
    json.Key("mounted").BeginArray();
    for (const std::string& point : partition.mountPoints) {
      json.String(point);
    }
    json.EndArray().EndObject();
  }
  json.EndArray();
  // This list belongs to the disk as a whole and comes from MountPoints; the one inside each
  // partition object holds that partition's own mount points.
  json.Key("mounted").BeginArray();
  for (const std::string& point : disk.MountPoints()) {
    json.String(point);
  }
  json.EndArray();
  json.Key("system").Bool(disk.systemUse.has_value());
  json.Key("refusal");
  if (disk.refusal.empty()) {
    json.Null();
  } else {
    json.String(disk.refusal);
  }
  json.EndObject();
}

}  // namespace

namespace list_format {

std::string ReadableSize(uint64_t bytes) {
  const auto& kUnits = tooltext::kSizeUnits;
  if (bytes < 1024) {
    return std::to_string(bytes) + tooltext::kSizeBytes;
  }
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // The value has already been divided once, so unit 0 is the first step above bytes. For 67108864
  // bytes it starts at 65536, is divided once more to 64 and ends at unit 1. The second condition
  // keeps the index inside the table: a size too large for the last unit stays in it as a bigger
  // number.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, tooltext::kSizeInUnits, value, kUnits[unit]);
  return text;
}

std::string Lines(const std::vector<ListEntry>& cards) {
  if (cards.empty()) {
    return tooltext::kNoDisksFound;
  }
  std::string lines;
  for (const ListEntry& card : cards) {
    const KtListedDisk& disk = card.disk;
    std::string line;
    // The order in these braces is the order on the line.
    for (const std::string& group :
         {SizeGroup(disk), KindGroup(disk), IdentityGroup(disk), FirmwareGroup(card),
          PartitionsGroup(disk), OtherMountsGroup(disk)}) {
      if (!group.empty()) {
        line += (line.empty() ? "" : tooltext::kListGroupSeparator) + group;
      }
    }
    // Added after the loop so that the reason for a refusal closes the line.
    if (!disk.refusal.empty()) {
      line += tooltext::kListGroupSeparator + std::string(tooltext::kRefusedBy) +
              Printable(disk.refusal);
    }
    lines += Printable(disk.path) + tooltext::kListPathSeparator + line + "\n";
  }
  return lines;
}

std::string Json(const std::vector<ListEntry>& cards) {
  JsonWriter json;
  // An empty list still gives a complete object, {"devices": []}.
  json.BeginObject().Key("devices").BeginArray();
  for (const ListEntry& card : cards) {
    Device(json, card);
  }
  json.EndArray().EndObject();
  return json.Text() + "\n";
}

}  // namespace list_format
