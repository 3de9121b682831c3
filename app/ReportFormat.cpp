#include "ReportFormat.h"

#include "ToolTexts.h"

#include <cinttypes>
#include <cstdio>

#include "JsonWriter.h"
#include "PrintableText.h"

namespace report_format {

namespace {

template <typename... Values>
std::string Line(const char* format, Values... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string Blocks(const CardPlan::Blocks& blocks) {
  return Line(tooltext::kPlanBlocks, blocks.start, blocks.count);
}

void WriteBlocks(JsonWriter& json, uint64_t start, uint64_t count) {
  json.Key("first_block").Number(start).Key("block_count").Number(count);
}

void WriteBlocks(JsonWriter& json, const CardPlan::Blocks& blocks) {
  WriteBlocks(json, blocks.start, blocks.count);
}

void WriteDrive(JsonWriter& json, const CardFacts& drive) {
  json.Key("device").String(drive.drive);
  json.Key("removable").Bool(drive.removable);
  json.Key("block_size").Number(drive.blockSize);
  json.Key("block_count").Number(drive.blockCount);
  if (drive.hasFirmware) {
    json.Key("firmware").BeginObject();
    json.Key("size").Number(drive.firmwareBytes);
    json.Key("blocks").Number(drive.firmwareBlocks);
    json.Key("extra_blocks").Number(drive.extraBlocks);
    if (drive.firmwareFormat != KtInputFormat::kPlain) {
      json.Key("format").String(input_format::Name(drive.firmwareFormat));
    }
    json.EndObject();
  }
  // A compressed extra image or one with a block map: how it is stored and what is written.
  if (drive.hasExtraImage &&
      (drive.extraFormat != KtInputFormat::kPlain || !drive.blockMapPath.empty())) {
    json.Key("extra_image").BeginObject();
    json.Key("format").String(input_format::Name(drive.extraFormat));
    json.Key("size").Number(drive.extraImageBytes);
    json.Key("block_map");
    if (drive.blockMapPath.empty()) {
      json.Null();
    } else {
      json.BeginObject().Key("path").String(drive.blockMapPath);
      json.Key("mapped_bytes").Number(drive.mappedBytes).EndObject();
    }
    json.EndObject();
  }
}

// Who the card says it is and its mounted file systems, as -i gives them.
void WriteIdentity(JsonWriter& json, const CardFacts& drive) {
  if (drive.identity) {
    json.Key("identity").BeginObject();
    json.Key("vendor")
        .String(drive.identity->vendor)
        .Key("product")
        .String(drive.identity->product);
    if (drive.identity->blockCount) {
      json.Key("block_count").Number(*drive.identity->blockCount);
      json.Key("block_length").Number(drive.identity->blockLength);
    }
    json.EndObject();
  }
  json.Key("mounted_partitions").BeginArray();
  for (const KtDiskUse& use : drive.mounted) {
    json.BeginObject().Key("device").String(use.device).Key("mount_point").String(use.place);
    json.EndObject();
  }
  json.EndArray();
}

const char* Result(const RegionCheck& check) {
  if (check.firstDifference) {
    return tooltext::kVerifyResultDiffers;
  }
  return check.inUse ? tooltext::kVerifyResultInUse : tooltext::kVerifyResultSame;
}

}  // namespace

std::string PlanLines(const CardPlan& plan) {
  std::string text = Line(tooltext::kPlanKind, card_plan::KindName(plan.kind));
  for (const CardPlan::Entry& entry : plan.entries) {
    text += Line(tooltext::kPlanEntry, entry.slot + 1, static_cast<unsigned>(entry.type),
                 entry.start, entry.count);
  }
  for (std::size_t index = 0; index < plan.fats.size(); ++index) {
    const CardPlan::Fat& fat = plan.fats[index];
    text += Line(tooltext::kPlanFat, static_cast<unsigned>(index + 1), card_plan::FatName(fat.type),
                 fat.clusterBytes, fat.label.c_str(), fat.start, fat.count);
  }
  for (std::size_t index = 0; index < plan.files.size(); ++index) {
    const CardPlan::PutFile& file = plan.files[index];
    text += Line(tooltext::kPlanPutFile, static_cast<unsigned>(index + 1)) + file.path +
            Line(tooltext::kPlanPutBytes, file.bytes) +
            (file.blocks.count != 0 ? Blocks(file.blocks) : tooltext::kPlanNoClusters) + "\n";
  }
  for (std::size_t index = 0; index < plan.copies.size(); ++index) {
    const CardPlan::Copy& copy = plan.copies[index];
    std::string records;
    if (copy.ldtBlock) {
      records += Line(tooltext::kPlanLdtBlock, *copy.ldtBlock);
    }
    if (copy.configBlock) {
      records += Line(tooltext::kPlanConfigBlock, *copy.configBlock);
    }
    text += Line(tooltext::kPlanFirmwareCopy, static_cast<unsigned>(index + 1)) + records +
            tooltext::kPlanFirmware + Blocks(copy.firmware) + "\n";
  }
  if (plan.extra) {
    text += tooltext::kPlanExtraImage + Blocks(*plan.extra) + "\n";
  }
  if (plan.kind == CardPlan::Kind::Update) {
    for (const CardPlan::Write& write : plan.writes) {
      text += tooltext::kPlanRewrites + write.what + tooltext::kPlanEquals + Blocks(write.blocks) +
              "\n";
    }
  }
  return text;
}

std::string InfoJson(const CardFacts& drive) {
  JsonWriter json;
  json.BeginObject();
  WriteDrive(json, drive);
  json.Key("firmware_partition").BeginObject().Key("valid").Bool(drive.firmwarePartitionValid);
  if (drive.firmwarePartitionValid) {
    json.Key("block_count").Number(drive.firmwarePartitionBlocks);
  }
  json.EndObject();
  WriteIdentity(json, drive);
  json.EndObject();
  return json.Text() + "\n";
}

std::string VerifyJson(const CardFacts& drive, const CardPlan& plan,
                       const std::vector<RegionCheck>& checks, std::size_t differing,
                       std::size_t regions) {
  JsonWriter json;
  json.BeginObject();
  WriteDrive(json, drive);
  WriteIdentity(json, drive);
  json.Key("plan").String(card_plan::KindName(plan.kind));
  json.Key("regions").BeginArray();
  for (const RegionCheck& check : checks) {
    json.BeginObject().Key("name").String(check.name);
    WriteBlocks(json, check.start, check.count);
    json.Key("result").String(Result(check)).Key("first_difference");
    check.firstDifference ? json.Number(*check.firstDifference) : json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.Key("verdict").BeginObject().Key("matches").Bool(differing == 0);
  json.Key("differing").Number(differing).Key("regions").Number(regions);
  json.EndObject().EndObject();
  return json.Text() + "\n";
}

std::string PlanJson(const CardFacts& drive, const CardPlan& plan) {
  JsonWriter json;
  json.BeginObject();
  WriteDrive(json, drive);
  json.Key("plan").String(card_plan::KindName(plan.kind));
  json.Key("entries").BeginArray();
  for (const CardPlan::Entry& entry : plan.entries) {
    json.BeginObject().Key("number").Number(entry.slot + 1).Key("type").Number(entry.type);
    WriteBlocks(json, entry.start, entry.count);
    json.EndObject();
  }
  json.EndArray();
  json.Key("fat_partitions").BeginArray();
  for (const CardPlan::Fat& fat : plan.fats) {
    json.BeginObject().Key("type").String(card_plan::FatName(fat.type));
    json.Key("cluster_size").Number(fat.clusterBytes).Key("label").String(fat.label);
    WriteBlocks(json, fat.start, fat.count);
    json.EndObject();
  }
  json.EndArray();
  if (drive.cardValues) {
    json.Key("card_values");
    WriteCardValues(json, *drive.cardValues);
  }
  if (!plan.files.empty()) {
    json.Key("files").BeginArray();
    for (const CardPlan::PutFile& file : plan.files) {
      json.BeginObject().Key("path").String(file.path).Key("bytes").Number(file.bytes);
      WriteBlocks(json, file.blocks);
      json.EndObject();
    }
    json.EndArray();
  }
  json.Key("firmware_copies").BeginArray();
  for (const CardPlan::Copy& copy : plan.copies) {
    json.BeginObject().Key("ldt_block");
    copy.ldtBlock ? json.Number(*copy.ldtBlock) : json.Null();
    json.Key("config_block");
    copy.configBlock ? json.Number(*copy.configBlock) : json.Null();
    WriteBlocks(json, copy.firmware);
    json.EndObject();
  }
  json.EndArray();
  json.Key("extra");
  if (plan.extra) {
    json.BeginObject();
    WriteBlocks(json, *plan.extra);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("writes").BeginArray();
  for (const CardPlan::Write& write : plan.writes) {
    json.BeginObject().Key("what").String(write.what);
    WriteBlocks(json, write.blocks);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text() + "\n";
}

std::string NoRoomJson(const CardFacts& drive) {
  JsonWriter json;
  json.BeginObject();
  WriteDrive(json, drive);
  json.Key("plan").Null().Key("no_firmware_room").Bool(true);
  json.EndObject();
  return json.Text() + "\n";
}

std::string CardValuesLine(const CardValuesRecord& row) {
  std::string text = Line(tooltext::kPlanCardValuesRow, row.row);
  for (std::size_t column = 0; column < row.values.size(); ++column) {
    text += std::string(column == 0 ? "" : tooltext::kListSeparator) +
            Printable(row.values[column].first) + tooltext::kPlanEquals +
            Printable(row.values[column].second);
  }
  return text + "\n";
}

void WriteCardValues(JsonWriter& json, const CardValuesRecord& row) {
  json.BeginObject().Key("row").Number(row.row).Key("values").BeginObject();
  for (const auto& [name, value] : row.values) {
    json.Key(name).String(value);
  }
  json.EndObject().EndObject();
}

}  // namespace report_format
