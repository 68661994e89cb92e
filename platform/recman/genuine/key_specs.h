#pragma once
// The 30-byte key segment entries shared by both file generations, turned
// into the record manager's key definitions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/recman/genuine/byte_view.h"
#include "platform/recman/genuine/genuine_image.h"

namespace recman::genuine {

inline constexpr std::size_t kSegmentEntrySize = 30;

// Reads key number `keyNumber` starting at `offset` of the header page (its
// segments follow each other while the "another segment follows" flag is
// set). Stored positions count `positionBias` bytes of record prefix (0 or 2)
// that callers never see. Raises FormatError when the entries run past the
// header or describe an impossible key.
KeyInfo ReadKey(const ByteView& header, std::size_t offset, uint16_t positionBias,
                uint8_t keyNumber, std::size_t& segmentsRead);

// Attaches the file's collating sequence to every key that uses one and
// builds the comparison plans. Raises FormatError when a key needs a
// sequence the file lacks.
void FinishKeys(std::vector<KeyInfo>& keys, const std::optional<Acs>& acs);

// The collating sequence page both generations share: a marker byte at 6,
// the 8-byte name at 7 and the 256-byte table at 15. nullopt when the page at
// file offset `page` lacks the marker or carries another name than `name`.
std::optional<Acs> ReadAcsPage(const ByteView& file, std::size_t page, std::span<const uint8_t> name);

// Checks that every segment of every key lies within `length` bytes.
void CheckKeysFit(const std::vector<KeyInfo>& keys, std::size_t length);

}  // namespace recman::genuine
