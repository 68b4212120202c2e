// BitArray: a growable array of Booleans packed eight to a byte, with 64-bit
// indexes and counts on every target. Bit i is bit (i mod 8) of byte (i div 8),
// least significant first; the same layout is used for the byte strings that
// GetBytes exports and the bytes constructor reads.
//
// The buffer is worked on in whole 64-bit words: inserting and removing shift
// the tail word-wise, the searches scan masked words and the sort counts the
// set bits and fills; the loops over long arrays run as vector code. This
// relies on one invariant: every bit of the buffer at or past `count` is 0. It also makes GetBytes and a growing Resize
// deterministic (new bits read False).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "PluginMain.h"
#include "WordKernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the word-wise bit layout assumes a little-endian target"
#endif

// Instance data. 20 bytes on 32-bit targets, 24 on 64-bit targets.
struct BitArrayStruct {
  uint8_t* data;      // the buffer, owned; malloc/realloc/free
  uint64_t capacity;  // size of the buffer in bytes
  uint64_t count;     // bits in use
};

static_assert(sizeof(BitArrayStruct) == (sizeof(void*) == 8 ? 24 : 20), "BitArray instance data size");

// Storage policy.
constexpr uint64_t kInitialBytes = 100;        // a new array's zeroed buffer
constexpr uint64_t kBytesConstructorSlack = 10;  // bytes behind a copied string
constexpr uint64_t kGrowthBytes = 100;         // Append/Insert grow by this much
constexpr uint64_t kRemovalSlackBytes = 100;   // kept beyond count/8 after removal and Resize

// No buffer grows beyond this many bytes (8 Tbit): a larger size is treated
// as a failed allocation, so no byte count can overflow and no absurd request
// ever reaches the allocator.
constexpr uint64_t kMaxBufferBytes =
    (uint64_t{1} << 40) < uint64_t(PTRDIFF_MAX) ? (uint64_t{1} << 40) : uint64_t(PTRDIFF_MAX);

// GetBytes hands the host a 32-bit length.
constexpr uint64_t kMaxExportBytes = INT32_MAX;
constexpr unsigned int kBinaryEncoding = 0xFFFF;

// The searches answer this when nothing matches.
constexpr uint64_t kNotFound = UINT64_MAX;


namespace {
extern REALclassDefinition BitArrayClass;  // with the registration records at the foot
}

// ---------------------------------------------------------------------------
// Allocation. The buffer is allocated rounded up to whole words so that the
// word loops never touch memory past it; the rounding bytes are kept zero.

static size_t PhysicalBytes(uint64_t capacity) {
  return static_cast<size_t>((capacity + kWordBytes - 1) / kWordBytes * kWordBytes);
}

// A new zero-filled buffer of `capacity` bytes, or null.
static uint8_t* NewBuffer(uint64_t capacity) {
  if (capacity > kMaxBufferBytes) return nullptr;
  const size_t size = PhysicalBytes(capacity);
  void* block = std::malloc(size == 0 ? kWordBytes : size);
  if (block != nullptr) std::memset(block, 0, size == 0 ? kWordBytes : size);
  return static_cast<uint8_t*>(block);
}

// Grows the array's buffer to `capacity` bytes (never shrinks it); the new
// bytes are zero. False, with the array untouched, when it cannot. Kept out
// of line, so that an append that needs no memory saves no registers.
static __attribute__((noinline)) bool GrowBuffer(BitArrayStruct& a, uint64_t capacity) {
  if (capacity <= a.capacity) return true;
  if (capacity > kMaxBufferBytes) return false;
  const size_t oldSize = a.data != nullptr ? PhysicalBytes(a.capacity) : 0;
  const size_t newSize = PhysicalBytes(capacity);
  void* block = std::realloc(a.data, newSize);
  if (block == nullptr) return false;
  std::memset(static_cast<uint8_t*>(block) + oldSize, 0, newSize - oldSize);
  a.data = static_cast<uint8_t*>(block);
  a.capacity = capacity;
  return true;
}

// ---------------------------------------------------------------------------
// Bit and word helpers

static uint64_t* Words(const BitArrayStruct& a) { return reinterpret_cast<uint64_t*>(a.data); }

// Words that hold bits below `count`.
static uint64_t ActiveWords(uint64_t count) { return (count + kWordBits - 1) / kWordBits; }

// Mask of the bits below position `bits` (0..63) of a word.
static uint64_t LowMask(uint64_t bits) { return (uint64_t{1} << bits) - 1; }

static bool ReadBit(const BitArrayStruct& a, uint64_t i) { return (a.data[i / 8] >> (i % 8)) & 1u; }

// Without a branch: arrays are often written with bits that follow no pattern.
static void WriteBit(BitArrayStruct& a, uint64_t i, bool value) {
  const unsigned at = i % 8;
  uint8_t& byte = a.data[i / 8];
  byte = static_cast<uint8_t>((byte & ~(1u << at)) | (static_cast<unsigned>(value) << at));
}

// Sets the bits [begin, end) to `value`.
static void FillBits(uint8_t* data, uint64_t begin, uint64_t end, bool value) {
  if (begin >= end) return;
  uint64_t first = begin / 8;
  const uint64_t last = end / 8;
  const unsigned headBits = begin % 8, tailBits = end % 8;
  auto apply = [value](uint8_t& byte, unsigned mask) {
    byte = static_cast<uint8_t>(value ? (byte | mask) : (byte & ~mask));
  };
  if (first == last) {
    apply(data[first], ((1u << tailBits) - 1) & ~((1u << headBits) - 1));
    return;
  }
  if (headBits != 0) {
    apply(data[first], 0xFFu & ~((1u << headBits) - 1));
    ++first;
  }
  std::memset(data + first, value ? 0xFF : 0x00, static_cast<size_t>(last - first));
  if (tailBits != 0) apply(data[last], (1u << tailBits) - 1);
}

// Moves the bits [where, count) up by one; bit `where` is left as it was.
// The buffer must hold count + 1 bits.
static void ShiftUpOne(BitArrayStruct& a, uint64_t where) {
  uint64_t* w = Words(a);
  const uint64_t first = where / kWordBits;
  Kernels().shiftUp(w, first, a.count / kWordBits);
  const uint64_t keep = LowMask(where % kWordBits);
  w[first] = (w[first] & keep) | ((w[first] & ~keep) << 1);
}

// Removes the k bits [where, where + k) by moving the bits behind them down;
// the k bits freed at the end become 0. Needs where + k <= count.
static void ShiftDown(BitArrayStruct& a, uint64_t where, uint64_t k) {
  uint64_t* w = Words(a);
  const uint64_t words = ActiveWords(a.count);
  const uint64_t first = where / kWordBits;
  const uint64_t skip = k / kWordBits;
  const unsigned shift = k % kWordBits;
  const uint64_t keep = LowMask(where % kWordBits);
  const uint64_t kept = w[first] & keep;
  uint64_t i = first;
  // Words whose two sources both lie inside the active words.
  if (shift == 0) {
    if (i + skip < words) {
      std::memmove(w + i, w + i + skip, static_cast<size_t>(words - skip - i) * kWordBytes);
      i = words - skip;
    }
  } else {
    if (i + skip + 1 < words) {
      Kernels().shiftDown(w, i, words - skip - 1, skip, shift);
      i = words - skip - 1;
    }
    if (i + skip < words) {
      w[i] = w[i + skip] >> shift;
      ++i;
    }
  }
  // Past the active words the source is all zero.
  for (; i < words; ++i) w[i] = 0;
  w[first] = (w[first] & ~keep) | kept;
}

// First position at or after `start` (< count) whose bit is `value`, or kNotFound.
static uint64_t FindBit(const BitArrayStruct& a, uint64_t start, bool value) {
  const uint64_t* w = Words(a);
  const uint64_t words = ActiveWords(a.count);
  // Searching for 0 is searching the inverted words for 1; the inverted
  // zeros past count then give positions >= count, rejected below.
  const uint64_t flip = value ? 0 : ~uint64_t{0};
  uint64_t i = start / kWordBits;
  uint64_t hit = (w[i] ^ flip) & ~LowMask(start % kWordBits);
  if (hit == 0) {
    ++i;
    if (i >= words) return kNotFound;
    i += Kernels().findWord(w + i, words - i, flip);
    if (i >= words) return kNotFound;
    hit = w[i] ^ flip;
  }
  const uint64_t position = i * kWordBits + static_cast<uint64_t>(__builtin_ctzll(hit));
  return position < a.count ? position : kNotFound;
}

// ---------------------------------------------------------------------------
// Operations on the instance data

// Makes room for one more bit: grows by kGrowthBytes when the next bit does
// not fit. False when the buffer cannot grow.
static bool RoomForOneMore(BitArrayStruct& a) {
  if (a.count < a.capacity * 8) return true;
  return GrowBuffer(a, a.capacity + kGrowthBytes);
}

// Appending to a full buffer: grows it first.
static __attribute__((noinline)) void AppendGrowing(BitArrayStruct& a, bool value) {
  if (!RoomForOneMore(a)) return;
  WriteBit(a, a.count, value);
  ++a.count;
}

static void ArrayAppend(BitArrayStruct& a, bool value) {
  if (a.count >= a.capacity * 8) return AppendGrowing(a, value);
  WriteBit(a, a.count, value);
  ++a.count;
}

static void ArrayInsert(BitArrayStruct& a, uint64_t where, bool value) {
  if (where >= a.count) return ArrayAppend(a, value);
  if (!RoomForOneMore(a)) return;
  ShiftUpOne(a, where);
  WriteBit(a, where, value);
  ++a.count;
}

// After a removal the buffer keeps at least count/8 + kRemovalSlackBytes
// bytes; it never shrinks. A failure to grow it leaves the smaller buffer,
// which still holds every bit.
static void KeepRemovalSlack(BitArrayStruct& a) { GrowBuffer(a, a.count / 8 + kRemovalSlackBytes); }

// Removes up to n bits from `where`, clamped at the end. Nothing when
// `where` is past the end or n is negative.
static void ArrayRemove(BitArrayStruct& a, uint64_t where, int64_t n) {
  if (where >= a.count || n < 0) return;
  const uint64_t behind = a.count - where;
  const uint64_t k = static_cast<uint64_t>(n) < behind ? static_cast<uint64_t>(n) : behind;
  if (k > 0) ShiftDown(a, where, k);
  a.count -= k;
  KeepRemovalSlack(a);
}

// Sets the count to m; new bits read False. A size that cannot be allocated
// leaves the array as it was.
static void ArrayResize(BitArrayStruct& a, uint64_t m) {
  if (m > a.count) {
    const uint64_t needBytes = m / 8 + (m % 8 != 0);
    if (a.capacity < needBytes && !GrowBuffer(a, m / 8 + kRemovalSlackBytes)) return;
  } else if (m < a.count) {
    if (!GrowBuffer(a, m / 8 + kRemovalSlackBytes)) return;
    FillBits(a.data, m, a.count, false);
  }
  a.count = m;
}

static void ArraySwap(BitArrayStruct& a, uint64_t x, uint64_t y) {
  if (x >= a.count || y >= a.count) return;
  const bool bitX = ReadBit(a, x), bitY = ReadBit(a, y);
  WriteBit(a, x, bitY);
  WriteBit(a, y, bitX);
}

// False bits first when ascending, True bits first otherwise. One pass
// counts the bits and, a block behind the count and in the same loop, fills
// the words that are sure to hold only bits of the kind that goes first,
// while those words are still in the cache; what is left is filled once the
// count is known.
static void ArraySort(BitArrayStruct& a, bool ascending) {
  if (a.count < 2) return;
  constexpr uint64_t kSortBlock = 256;  // words counted between two decisions (2 KB)
  uint64_t* w = Words(a);
  const uint64_t words = ActiveWords(a.count);
  const uint64_t firstValue = ascending ? 0 : ~uint64_t{0};
  const WordKernels& kernels = Kernels();
  uint64_t ones = 0;
  uint64_t filled = 0;  // words [0, filled) hold the first kind only
  uint64_t sure = 0;    // words [0, sure) are sure to hold only the first kind
  for (uint64_t i = 0; i < words; i += kSortBlock) {
    const uint64_t n = words - i < kSortBlock ? words - i : kSortBlock;
    // [filled, sure) lies below i: it was counted by an earlier block.
    ones += kernels.countOnesFilling(w + i, n, w + filled, sure - filled, firstValue);
    filled = sure;
    const uint64_t seen = (i + n) * kWordBits < a.count ? (i + n) * kWordBits : a.count;
    const uint64_t leading = ascending ? seen - ones : ones;  // bits of the first kind so far
    sure = leading / kWordBits;
  }
  const uint64_t split = ascending ? a.count - ones : ones;
  FillBits(a.data, filled * kWordBits, split, !ascending);
  FillBits(a.data, split, a.count, ascending);
}

// The searches compare the Boolean byte as a number: 0 finds clear bits, 1
// finds set bits, any other byte finds nothing.
static uint64_t ArrayIndexOf(const BitArrayStruct& a, uint64_t start, RBBoolean value) {
  if (value > 1) return kNotFound;
  return FindBit(a, start, value == 1);
}

// Replaces the array with `length` bytes of `bytes` and the first
// usedBitCount bits of them (none when negative). False when the buffer
// cannot be allocated; the array is then unchanged.
static bool ArrayAssignBytes(BitArrayStruct& a, const uint8_t* bytes, uint64_t length, int64_t usedBitCount) {
  if (length > kMaxBufferBytes - kBytesConstructorSlack) return false;
  uint8_t* buffer = NewBuffer(length + kBytesConstructorSlack);
  if (buffer == nullptr) return false;
  if (length > 0) std::memcpy(buffer, bytes, static_cast<size_t>(length));
  const uint64_t available = length * 8;
  uint64_t count = 0;
  if (usedBitCount > 0) count = static_cast<uint64_t>(usedBitCount) < available ? static_cast<uint64_t>(usedBitCount) : available;
  FillBits(buffer, count, available, false);
  std::free(a.data);
  a.data = buffer;
  a.capacity = length + kBytesConstructorSlack;
  a.count = count;
  return true;
}

// Bytes that GetBytes exports, or 0 when there are none or too many for a
// host string.
static uint64_t ExportBytes(uint64_t count) {
  const uint64_t bytes = count / 8 + (count % 8 != 0);
  return bytes <= kMaxExportBytes ? bytes : 0;
}

// ---------------------------------------------------------------------------
// Registered functions

static BitArrayStruct& Me(REALobject instance) {
  return *static_cast<BitArrayStruct*>(REALGetClassData(instance, &BitArrayClass));
}

// Class constructor: an empty array with a zeroed 100-byte buffer (no
// buffer at all when that allocation fails; the first append makes one).
static void Constructor(REALobject instance) {
  BitArrayStruct& a = Me(instance);
  a.data = NewBuffer(kInitialBytes);
  a.capacity = a.data != nullptr ? kInitialBytes : 0;
  a.count = 0;
}

// Class destructor: frees the buffer.
static void Destructor(REALobject instance) {
  BitArrayStruct& a = Me(instance);
  std::free(a.data);
  a.data = nullptr;
  a.capacity = 0;
  a.count = 0;
}

// "Constructor()": nothing beyond the class constructor.
static void Constructor2(REALobject) {}

// "Constructor(bytes as String,usedBitCount as Int64)": the array holds the
// string's bytes, of which the first usedBitCount bits are in use (at most
// all of them; none when negative). A nil string, unreadable contents or a
// failed allocation leave the array empty as it was. The string is borrowed.
static void Constructor3(REALobject instance, REALstring bytes, int64_t usedBitCount) {
  if (bytes == nullptr) return;
  const RBInteger length = REALStringLength(bytes);
  if (length < 0) return;
  const void* contents = length > 0 ? REALGetStringContents(bytes, nullptr) : nullptr;
  if (length > 0 && contents == nullptr) return;
  ArrayAssignBytes(Me(instance), static_cast<const uint8_t*>(contents), static_cast<uint64_t>(length),
                   usedBitCount);
}

// "Append(value as Boolean)": adds a bit at the end; nothing when the buffer cannot grow.
static void Append(REALobject instance, RBBoolean value) { ArrayAppend(Me(instance), value != 0); }

// "Insert(where as UInt64,value as Boolean)": inserts a bit at `where`; at or
// past the end it appends. Nothing when the buffer cannot grow.
static void Insert(REALobject instance, uint64_t where, RBBoolean value) {
  ArrayInsert(Me(instance), where, value != 0);
}

// "Remove(where as UInt64)": removes one bit; nothing at or past the end.
static void RemoveOne(REALobject instance, uint64_t where) { ArrayRemove(Me(instance), where, 1); }

// "Remove(where as UInt64,count as Int64)": removes `count` bits from
// `where`, clamped at the end; nothing at or past the end or for a negative count.
static void Remove(REALobject instance, uint64_t where, int64_t count) { ArrayRemove(Me(instance), where, count); }

// "Resize(newCount as UInt64)" and "Operator_Redim(newSize as UInt64)": new
// bits read False; a size that cannot be allocated changes nothing.
static void Resize(REALobject instance, uint64_t newCount) { ArrayResize(Me(instance), newCount); }

// "Swap(elementA as UInt64,elementB as UInt64)": exchanges two bits; nothing
// when either is past the end.
static void Swap(REALobject instance, uint64_t elementA, uint64_t elementB) {
  ArraySwap(Me(instance), elementA, elementB);
}

// GetAt, the Item getter and "Operator_Subscript(index as UInt64) as
// Boolean": the bit at n, False past the end.
static RBBoolean GetAt(REALobject instance, uint64_t n) {
  const BitArrayStruct& a = Me(instance);
  return n < a.count && ReadBit(a, n) ? 1 : 0;
}

// SetAt, the Item setter and the assigning Operator_Subscript: writes the
// bit at n; ignored past the end.
static void SetAt(REALobject instance, uint64_t n, RBBoolean value) {
  BitArrayStruct& a = Me(instance);
  if (n < a.count) WriteBit(a, n, value != 0);
}

// "Sort(ascending as Boolean)": False bits first when ascending, True first otherwise.
static void Sort(REALobject instance, RBBoolean ascending) { ArraySort(Me(instance), ascending != 0); }

// "Count() as UInt64": the number of bits.
static uint64_t Count(REALobject instance) { return Me(instance).count; }

// "IndexOf(value as Boolean) as UInt64": the first position holding value,
// or 2^64 - 1 when none does.
static uint64_t IndexOf(REALobject instance, RBBoolean value) {
  const BitArrayStruct& a = Me(instance);
  return a.count == 0 ? kNotFound : ArrayIndexOf(a, 0, value);
}

// "IndexOf(start as UInt64,value as Boolean) as UInt64": the first position
// at or after start holding value, 2^64 - 1 when none does, and 0 for a
// start at or past the end.
static uint64_t IndexOf2(REALobject instance, uint64_t start, RBBoolean value) {
  const BitArrayStruct& a = Me(instance);
  return start >= a.count ? 0 : ArrayIndexOf(a, start, value);
}

// "GetBytes() as String": a new string (owned by the caller) of the bytes
// that hold the bits, unused high bits of the last byte 0, with the binary
// encoding. Nil for an empty array, and for one too long for a host string.
static REALstring GetBytes(REALobject instance) {
  const BitArrayStruct& a = Me(instance);
  const uint64_t bytes = ExportBytes(a.count);
  if (bytes == 0) return nullptr;
  return REALBuildStringWithEncoding(reinterpret_cast<const char*>(a.data), static_cast<int>(bytes),
                                     kBinaryEncoding);
}

// ---------------------------------------------------------------------------
// Registration

// The operator rows come last: hosts before 2010.04 do not read them.
#define BIT_ARRAY_ROWS(METHOD, SETTER, ITERATION)                               \
  METHOD(Constructor2, "Constructor()")                                         \
  METHOD(Constructor3, "Constructor(bytes as String,usedBitCount as Int64)")    \
  METHOD(Append, "Append(value as Boolean)")                                    \
  METHOD(Insert, "Insert(where as UInt64,value as Boolean)")                    \
  METHOD(RemoveOne, "Remove(where as UInt64)")                                  \
  METHOD(Remove, "Remove(where as UInt64,count as Int64)")                      \
  METHOD(Resize, "Resize(newCount as UInt64)")                                  \
  METHOD(Swap, "Swap(elementA as UInt64,elementB as UInt64)")                   \
  SETTER(GetAt, SetAt, "Item(n as UInt64) as Boolean")                          \
  METHOD(Sort, "Sort(ascending as Boolean)")                                    \
  METHOD(GetAt, "GetAt(n as UInt64) as Boolean")                                \
  METHOD(SetAt, "SetAt(n as UInt64,value as Boolean)")                          \
  METHOD(Count, "Count() as UInt64")                                            \
  METHOD(IndexOf, "IndexOf(value as Boolean) as UInt64")                        \
  METHOD(IndexOf2, "IndexOf(start as UInt64,value as Boolean) as UInt64")       \
  METHOD(GetBytes, "GetBytes() as String")                                      \
  METHOD(GetAt, "Operator_Subscript(index as UInt64) as Boolean")               \
  METHOD(SetAt, "Operator_Subscript(index as UInt64,assigns value as Boolean)") \
  METHOD(Resize, "Operator_Redim(newSize as UInt64)")
static REALmethodDefinition BitArrayMethods[] = OSK_METHOD_ROWS(BIT_ARRAY_ROWS);
OSK_CHECK_ROWS(BIT_ARRAY_ROWS);

namespace {
REALclassDefinition BitArrayClass = {
    kRecordVersion,
    "BitArray",
    nullptr,
    sizeof(BitArrayStruct),
    0,
    Constructor,
    Destructor,
    nullptr,
    0,
    BitArrayMethods,
    OSK_COUNT(BitArrayMethods),
    {0, 0, 0, 0},
    "",
    {0, 0},
    nullptr,
    0,
    0,
    {0, 0, 0, 0, 0, 0, 0, 0},
};
}  // namespace

// Registers BitArray: console-safe, with the operator rows on hosts from 2010.04.
void PluginEntry(void) {
  BitArrayClass.methodCount = osk::RowsForVersion(BitArrayMethods, REALGetRBVersion());
  SetClassConsoleSafe(&BitArrayClass);
  REALRegisterClass(&BitArrayClass);
}
