#include "tools/samplegen/layouts.h"

#include "tools/common/btrieve_types.h"

namespace samplegen {
namespace {

using namespace tools;

// Lays fields out one after the other; consecutive bit fields share a byte.
class Layout {
public:
  Layout(std::string name, std::string location) {
    table_.name = std::move(name);
    table_.location = std::move(location);
  }
  Layout& Field(const char* name, uint8_t type, uint16_t size, uint8_t decimals = 0) {
    bitByte_ = false;
    table_.fields.push_back({name, type, next_, size, decimals, 0, 0});
    next_ = static_cast<uint16_t>(next_ + size);
    return *this;
  }
  Layout& Bit(const char* name, uint8_t mask) {
    if (!bitByte_) {
      bitOffset_ = next_++;
      bitByte_ = true;
    }
    table_.fields.push_back({name, kBit, bitOffset_, 1, mask, 0, 0});
    return *this;
  }
  Layout& Key(std::initializer_list<const char*> fields, bool duplicates = false, bool modifiable = false) {
    SchemaKey k;
    for (const char* f : fields) k.segments.push_back({f, false, false});
    k.duplicates = duplicates;
    k.modifiable = modifiable;
    table_.keys.push_back(std::move(k));
    return *this;
  }
  SchemaTable Build() const { return table_; }

private:
  SchemaTable table_;
  uint16_t next_ = 0;
  uint16_t bitOffset_ = 0;
  bool bitByte_ = false;
};

std::vector<TableLayouts> Build() {
  std::vector<TableLayouts> t;

  // Equipment serial numbers.
  t.push_back({"letallsn",
               Layout("letallsn_dat", "letallsn.dat")
                   .Field("SerialNo", kString, 20).Field("ItemNo", kString, 16).Field("CustomerNo", kString, 12)
                   .Field("Description", kString, 30).Field("InstallDate", kDate, 4)
                   .Field("WarrantyMonths", kInteger, 2).Field("PurchasePrice", kMoney, 8, 2)
                   .Field("Active", kLogical, 1).Field("Notes", kZstring, 41)
                   .Key({"SerialNo"}).Key({"ItemNo"}, true, true).Key({"CustomerNo"}, true, true).Build(),
               Layout("letallsn_skn", "letallsn.skn")
                   .Field("SerialNo", kString, 25).Field("ItemNo", kString, 16).Field("CustomerNo", kString, 12)
                   .Field("Location", kString, 20).Field("Description", kString, 40)
                   .Field("InstallDate", kTimestamp, 8).Field("WarrantyMonths", kInteger, 4)
                   .Field("PurchasePrice", kCurrency, 8).Field("Active", kLogical, 2).Field("Notes", kZstring, 31)
                   .Key({"SerialNo"}).Key({"ItemNo"}, true, true).Key({"CustomerNo"}, true, true).Build()});

  // Serial numbers on document lines.
  t.push_back({"letsrln",
               Layout("letsrln_dat", "letsrln.dat")
                   .Field("DocNo", kString, 10).Field("LineNo", kInteger, 2).Field("SerialNo", kString, 20)
                   .Field("Qty", kNumeric, 8, 2).Field("UnitCost", kDecimal, 6, 2).Field("DocDate", kDate, 4)
                   .Field("DocTime", kTime, 4).Field("Posted", kLogical, 1)
                   .Key({"DocNo", "LineNo"}).Key({"SerialNo"}, true, true).Build(),
               Layout("letsrln_skn", "letsrln.skn")
                   .Field("DocNo", kString, 12).Field("LineNo", kInteger, 4).Field("DocType", kString, 2)
                   .Field("SerialNo", kString, 25).Field("DocDate", kDate, 4).Field("DocTime", kTime, 4)
                   .Field("Qty", kFloat, 8).Field("UnitCost", kDecimal, 8, 4).Field("Posted", kLogical, 1)
                   .Key({"DocNo", "LineNo"}).Key({"SerialNo"}, true, true).Build()});

  // Service calls.
  t.push_back({"letcalls",
               Layout("letcalls_dat", "letcalls.dat")
                   .Field("CallNo", kUnsigned, 4).Field("SerialNo", kString, 20).Field("CustomerNo", kString, 12)
                   .Field("CallDate", kDate, 4).Field("CallTime", kTime, 4).Field("Contact", kLstring, 31)
                   .Field("Technician", kString, 10).Field("Hours", kBfloat, 4).Field("Charge", kMoney, 6, 2)
                   .Field("Closed", kLogical, 1).Field("Problem", kNote, 80)
                   .Key({"CallNo"}).Key({"SerialNo"}, true, true).Key({"CallDate"}, true, true).Build(),
               Layout("letcalls_skn", "letcalls.skn")
                   .Field("CallNo", kUnsigned, 4).Field("SerialNo", kString, 25).Field("CustomerNo", kString, 12)
                   .Field("CallDate", kDate, 4).Field("CallTime", kTime, 4).Field("Priority", kInteger, 1)
                   .Field("Contact", kLstring, 41).Field("Hours", kFloat, 4).Field("Charge", kCurrency, 8)
                   .Field("Closed", kLogical, 1).Field("Problem", kZstring, 121)
                   .Key({"CallNo"}).Key({"SerialNo"}, true, true).Key({"CallDate"}, true, true).Build()});

  // Consumables used on service calls.
  t.push_back({"letconsm",
               Layout("letconsm_dat", "letconsm.dat")
                   .Field("EntryNo", kInteger, 4).Field("CallNo", kUnsigned, 4).Field("ItemNo", kString, 16)
                   .Field("Description", kString, 30).Field("Qty", kNumericSts, 8, 2)
                   .Field("UnitPrice", kDecimal, 6, 2).Field("TotalPrice", kFloat, 4).Field("EntryDate", kDate, 4)
                   .Key({"EntryNo"}).Key({"CallNo"}, true, true).Build(),
               Layout("letconsm_skn", "letconsm.skn")
                   .Field("EntryNo", kAutoIncrement, 4).Field("CallNo", kUnsigned, 4).Field("EntryDate", kDate, 4)
                   .Field("ItemNo", kString, 20).Field("Description", kString, 25).Field("Qty", kNumericSa, 9, 2)
                   .Field("UnitPrice", kDecimal, 8, 4).Field("TotalPrice", kFloat, 8)
                   .Key({"EntryNo"}).Key({"CallNo"}, true, true).Build()});

  // Module parameters.
  t.push_back({"letparam",
               Layout("letparam_dat", "letparam.dat")
                   .Field("ParamId", kInteger, 2).Field("CompanyName", kString, 30).Field("NextCallNo", kUnsigned, 4)
                   .Field("DefaultWarranty", kInteger, 1).Bit("UseSerials", 0x01).Bit("AutoNumber", 0x02)
                   .Bit("PrintLabels", 0x04).Field("LastPurge", kDate, 4).Field("LabelWidth", kFloat, 4)
                   .Key({"ParamId"}).Build(),
               Layout("letparam_skn", "letparam.skn")
                   .Field("ParamId", kInteger, 2).Field("CompanyName", kString, 40).Field("LabelWidth", kFloat, 8)
                   .Field("NextCallNo", kUnsigned, 8).Field("DefaultWarranty", kInteger, 2)
                   .Bit("UseSerials", 0x01).Bit("AutoNumber", 0x02).Bit("PrintLabels", 0x04).Bit("EmailReports", 0x08)
                   .Field("LastPurge", kDate, 4)
                   .Key({"ParamId"}).Build()});

  // Synchronisation parameters.
  t.push_back({"synparam",
               Layout("synparam_dat", "synparam.dat")
                   .Field("SyncId", kInteger, 2).Field("RemotePath", kString, 64).Field("LastSync", kDate, 4)
                   .Field("Interval", kInteger, 2).Field("SyncState", kLvar, 16).Field("Enabled", kLogical, 1)
                   .Key({"SyncId"}).Build(),
               Layout("synparam_skn", "synparam.skn")
                   .Field("SyncId", kInteger, 2).Field("RemotePath", kString, 80).Field("LastSync", kTimestamp, 8)
                   .Field("Interval", kInteger, 4).Field("Retries", kInteger, 1).Field("Enabled", kLogical, 1)
                   .Key({"SyncId"}).Build()});
  return t;
}

}  // namespace

const std::vector<TableLayouts>& CompanyLayouts() {
  static const std::vector<TableLayouts> layouts = Build();
  return layouts;
}

tools::Schema WorkingSchema() {
  tools::Schema s;
  for (const TableLayouts& t : CompanyLayouts()) s.tables.push_back(t.oldLayout);
  for (const TableLayouts& t : CompanyLayouts()) s.tables.push_back(t.newLayout);
  return s;
}

}  // namespace samplegen
