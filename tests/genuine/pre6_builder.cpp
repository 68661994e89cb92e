#include "pre6_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace genuine_test {
namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Literal and run tokens, alternating, starting with a literal.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t lit = i;
    while (lit < data.size()) {
      std::size_t run = lit;
      while (run < data.size() && data[run] == data[lit]) ++run;
      if (run - lit >= 4) break;
      lit = run;
    }
    out.push_back(static_cast<uint8_t>(lit - i));
    out.push_back(static_cast<uint8_t>((lit - i) >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(lit));
    i = lit;
    if (i >= data.size()) break;
    std::size_t run = i;
    while (run < data.size() && data[run] == data[i]) ++run;
    out.push_back(static_cast<uint8_t>(run - i));
    out.push_back(static_cast<uint8_t>((run - i) >> 8));
    out.push_back(data[i]);
    i = run;
  }
  return out;
}

}  // namespace

void PutSwapped32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v >> 16));
  Put16(b, at + 2, static_cast<uint16_t>(v));
}

uint32_t GetSwapped32(const std::vector<uint8_t>& b, std::size_t at) {
  return (static_cast<uint32_t>(b[at] | (b[at + 1] << 8)) << 16) | static_cast<uint32_t>(b[at + 2] | (b[at + 3] << 8));
}

Pre6Builder::Pre6Builder(uint16_t pageSize, uint16_t recordLength, std::vector<BuilderKey> keys)
    : pageSize_(pageSize), recordLength_(recordLength), keys_(std::move(keys)), chains_(keys_.size()) {}

Pre6Builder& Pre6Builder::Compressed(int fragmentsPerRecord) {
  fragments_ = fragmentsPerRecord;
  return *this;
}
Pre6Builder& Pre6Builder::Encrypted(std::vector<uint8_t> ownerBlock) {
  owner_ = std::move(ownerBlock);
  return *this;
}
Pre6Builder& Pre6Builder::WithAcs(const uint8_t (&table)[256]) {
  acs_ = std::vector<uint8_t>(table, table + 256);
  return *this;
}
Pre6Builder& Pre6Builder::TrailingPreformattedPage() {
  trailingPage_ = true;
  return *this;
}
Pre6Builder& Pre6Builder::DuplicateChain(std::size_t key, std::vector<std::vector<std::size_t>> chains) {
  chains_.at(key) = std::move(chains);
  return *this;
}

std::vector<uint8_t> Pre6Builder::Build(const std::vector<BuilderRecord>& records) const {
  const std::size_t ps = pageSize_;
  const bool compressed = fragments_ > 0;
  const std::size_t fixed = compressed ? 5 : recordLength_;
  std::vector<std::size_t> dupOffset(keys_.size(), 0);
  std::size_t slot = fixed;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k].flags & 1) {
      dupOffset[k] = slot;
      slot += 8;
    }
  }
  const std::size_t perPage = (ps - 6) / slot;
  const std::size_t firstData = acs_ ? 2 : 1;
  const std::size_t dataPages = (records.size() + perPage - 1) / perPage;
  const std::size_t firstVariable = firstData + dataPages;
  const std::size_t pageCount = firstVariable + (compressed ? records.size() : 0);
  std::vector<uint8_t> b((pageCount + (trailingPage_ ? 1 : 0)) * ps, 0);
  auto address = [&](std::size_t i) { return static_cast<uint32_t>((firstData + i / perPage) * ps + 6 + (i % perPage) * slot); };

  // Header page.
  b[7] = owner_ ? static_cast<uint8_t>(~5) : 5;
  Put16(b, 8, pageSize_);
  PutSwapped32(b, 0x0C, 0xFFFFFFFF);
  Put16(b, 0x14, static_cast<uint16_t>(keys_.size()));
  Put16(b, 0x16, compressed ? 0 : recordLength_);
  Put16(b, 0x18, static_cast<uint16_t>(slot));
  std::size_t live = 0;
  for (const auto& r : records) live += r.deleted ? 0 : 1;
  PutSwapped32(b, kRecordCountAt, static_cast<uint32_t>(live));
  Put16(b, 0x20, static_cast<uint16_t>(dataPages ? firstData + dataPages - 1 : 0));
  PutSwapped32(b, kPageCountAt, static_cast<uint32_t>(pageCount));
  const std::size_t usedInLast = records.size() - (dataPages ? (dataPages - 1) * perPage : 0);
  Put16(b, 0x2A, static_cast<uint16_t>(dataPages ? ps - 6 - usedInLast * slot : 0));
  if (owner_) std::copy(owner_->begin(), owner_->end(), b.begin() + 0x2E);
  if (compressed) Put16(b, 0x106, 0x0B);

  // Page headers.
  for (std::size_t p = 1; p < pageCount + (trailingPage_ ? 1 : 0); ++p) {
    PutSwapped32(b, p * ps, static_cast<uint32_t>(p));
    const bool data = (p >= firstData && p < firstVariable) || p == pageCount;
    Put16(b, p * ps + 4, data ? 0x8000 : 0);
  }
  if (acs_) {
    b[ps + 6] = 0xAC;
    const char name[] = "TESTACS ";
    std::copy(name, name + 8, b.begin() + 0x3C);
    std::copy(name, name + 8, b.begin() + static_cast<std::ptrdiff_t>(ps + 7));
    std::copy(acs_->begin(), acs_->end(), b.begin() + static_cast<std::ptrdiff_t>(ps + 15));
  }

  // Slots: record bytes or the VRP of the first fragment.
  uint32_t deletedHead = 0xFFFFFFFF;
  for (std::size_t i = records.size(); i-- > 0;) {
    const std::size_t at = address(i);
    if (records[i].deleted) {
      PutSwapped32(b, at, deletedHead);
      deletedHead = static_cast<uint32_t>(at);
      continue;
    }
    if (!compressed) {
      std::copy(records[i].data.begin(), records[i].data.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    const std::size_t page = firstVariable + i;
    b[at] = static_cast<uint8_t>(page >> 16);
    Put16(b, at + 1, static_cast<uint16_t>(page));
    b[at + 3] = 0;
    b[at + 4] = 1;
    // Variable page: fragments 0..n-1 chained in order.
    const std::vector<uint8_t> stream = Compress(records[i].data);
    const std::size_t base = page * ps;
    Put16(b, base + 6, 0xFFFF);
    Put16(b, base + 8, 0xFFFF);
    Put16(b, base + 10, static_cast<uint16_t>(fragments_));
    std::size_t write = 12;
    const std::size_t piece = (stream.size() + fragments_ - 1) / static_cast<std::size_t>(fragments_);
    for (int f = 0; f < fragments_; ++f) {
      const std::size_t from = std::min(stream.size(), static_cast<std::size_t>(f) * piece);
      const std::size_t to = std::min(stream.size(), from + piece);
      const bool continues = f + 1 < fragments_;
      Put16(b, base + ps - 2 - 2 * static_cast<std::size_t>(f), static_cast<uint16_t>(write | (continues ? 0x8000 : 0)));
      if (continues) {
        b[base + write] = static_cast<uint8_t>(page >> 16);
        Put16(b, base + write + 1, static_cast<uint16_t>(page));
        b[base + write + 3] = static_cast<uint8_t>(f + 1);
        write += 4;
      }
      std::copy(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(to),
                b.begin() + static_cast<std::ptrdiff_t>(base + write));
      write += to - from;
    }
    Put16(b, base + ps - 2 - 2 * static_cast<std::size_t>(fragments_), static_cast<uint16_t>(write));
    if (write > ps - 2 * (static_cast<std::size_t>(fragments_) + 1)) throw std::length_error("record too long for a page");
  }
  PutSwapped32(b, kDeletedHeadAt, deletedHead);

  // Keys and duplicate chains.
  for (std::size_t k = 0, at = 0x110; k < keys_.size(); ++k, at += 30) {
    const BuilderKey& key = keys_[k];
    std::vector<std::vector<std::size_t>> chains = chains_[k];
    if (chains.empty()) {
      std::map<std::vector<uint8_t>, std::vector<std::size_t>> byValue;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].deleted) continue;
        const auto& d = records[i].data;
        byValue[std::vector<uint8_t>(d.begin() + key.position, d.begin() + key.position + key.length)].push_back(i);
      }
      for (auto& [value, members] : byValue) {
        if (key.flags & 1) {
          chains.push_back(members);
        } else {
          for (std::size_t m : members) chains.push_back({m});
        }
      }
    }
    PutSwapped32(b, at + 4, static_cast<uint32_t>(chains.size()));
    Put16(b, at + 8, key.flags);
    Put16(b, at + 10, key.length);
    Put16(b, at + 12, static_cast<uint16_t>(key.length + ((key.flags & 1) ? 12 : 8)));
    Put16(b, at + 18, static_cast<uint16_t>(dupOffset[k]));
    Put16(b, at + 20, key.position);
    Put16(b, at + 22, key.length);
    b[at + 28] = key.type;
    b[at + 29] = key.nullValue;
    if (!(key.flags & 1)) continue;
    for (const auto& chain : chains) {
      for (std::size_t c = 0; c < chain.size(); ++c) {
        const std::size_t at2 = address(chain[c]) + dupOffset[k];
        PutSwapped32(b, at2, c == 0 ? 0xFFFFFFFF : address(chain[c - 1]));
        PutSwapped32(b, at2 + 4, c + 1 == chain.size() ? 0xFFFFFFFF : address(chain[c + 1]));
      }
    }
  }

  if (trailingPage_) {
    const std::size_t base = pageCount * ps;
    for (std::size_t i = 0; i < perPage; ++i) {
      PutSwapped32(b, base + 6 + i * slot,
                   i + 1 < perPage ? static_cast<uint32_t>(base + 6 + (i + 1) * slot) : 0xFFFFFFFF);
    }
  }

  if (owner_) {
    for (std::size_t o = ps; o < b.size(); ++o) b[o] ^= (*owner_)[2 * (((o % ps) >> 8) % 5) + (o & 1)];
  }
  return b;
}

}  // namespace genuine_test
