// A short session of BitArray: build from bytes, edit, search, sort and
// export, the way a host program would.
#include <cstdint>
#include <cstdio>
#include <string>

#include "oskhost/Session.h"

namespace {

using oskhost::Host;
using oskhost::ObjectRef;
using oskhost::StringRef;

// The bits as "1011..." from GetAt, in index order.
std::string Bits(Host& host, REALobject array) {
  // Bits reads Count once and then makes one GetAt call per index, so the text shows bit 0 first
  // and costs one host call per bit.
  const uint64_t count = host.Call(array, "Count() as UInt64").AsUInt64();
  std::string text;
  for (uint64_t i = 0; i < count; ++i) text += host.Call(array, "GetAt(n as UInt64) as Boolean", i).AsBool() ? '1' : '0';
  return text;
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char byte : bytes) {
    // The buffer of four chars holds an optional leading space, two uppercase hex digits and the
    // terminator; every byte after the first gets the space, and an empty input gives "(empty)"
    // below.
    std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
    text += digits;
  }
  return text.empty() ? "(empty)" : text;
}


}  // namespace

OSKHOST_SESSION(BitArray, "oskbitvector") {
  bool ok = true;
  const char kIndexOf2[] = "IndexOf(start as UInt64,value as Boolean) as UInt64";

  StringRef bytes = host.NewString("AB", Host::kEncodingBinary);
  ObjectRef array = host.New("BitArray", "Constructor(bytes as String,usedBitCount as Int64)", bytes, int64_t{12});
  // The expected bits read each byte from its lowest bit: 0x41 gives 10000010 and the low four
  // bits of 0x42 give 0100, twelve bits in all.
  ok &= oskhost::SessionCheck(out, "from bytes 41 42, 12 bits used", Bits(host, array), "100000100100");

  host.Call(array, "Append(value as Boolean)", true);
  host.Call(array, "Insert(where as UInt64,value as Boolean)", uint64_t{0}, true);
  ok &= oskhost::SessionCheck(out, "append 1, insert 1 at 0", Bits(host, array), "11000001001001");

  // Removing six bits from index 1 of 11000001001001 keeps bit 0 and bits 7 to 13, that is 1
  // followed by 1001001.
  host.Call(array, "Remove(where as UInt64,count as Int64)", uint64_t{1}, int64_t{6});
  ok &= oskhost::SessionCheck(out, "remove 6 bits from 1", Bits(host, array), "11001001");

  host.Call(array, "Swap(elementA as UInt64,elementB as UInt64)", uint64_t{0}, uint64_t{7});
  host.CallSetter(array, "Item(n as UInt64) as Boolean", uint64_t{3}, true);
  ok &= oskhost::SessionCheck(out, "swap 0 and 7, Item(3) = True", Bits(host, array), "11011001");

  ok &= oskhost::SessionCheck(out, "IndexOf(False)",
              std::to_string(host.Call(array, "IndexOf(value as Boolean) as UInt64", false).AsUInt64()), "2");
  ok &= oskhost::SessionCheck(out, "IndexOf(3, False)", std::to_string(host.Call(array, kIndexOf2, uint64_t{3}, false).AsUInt64()),
              "5");
  // A start at 8 on an array of eight bits finds nothing, and the expected answer for that case is
  // 0.
  ok &= oskhost::SessionCheck(out, "IndexOf(8, True) past the end",
              std::to_string(host.Call(array, kIndexOf2, uint64_t{8}, true).AsUInt64()), "0");

  // The bits hold five ones and three zeros, so an ascending sort gives 00011111.
  host.Call(array, "Sort(ascending as Boolean)", true);
  ok &= oskhost::SessionCheck(out, "sort ascending", Bits(host, array), "00011111");

  host.Call(array, "Resize(newCount as UInt64)", uint64_t{10});
  ok &= oskhost::SessionCheck(out, "resize to 10", Bits(host, array), "0001111100");
  // Ten bits fill two bytes: bits 3 to 7 set give F8 counted from the low bit up, and the two zero
  // bits added by Resize give 00.
  ok &= oskhost::SessionCheck(out, "GetBytes", Hex(host.Call(array, "GetBytes() as String").Text()), "F8 00");
  return ok ? 0 : 1;
}
