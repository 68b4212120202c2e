// Reading a Variant by kind, for callers that convert it (oskhost run).
#include "HostImpl.h"

namespace oskhost {

// Looks up the variant value the host keeps for object and copies it into a VariantContent. The
// kind is mapped one to one, and only the field for that kind is filled; a String is turned into
// text by StringText. When VariantOf finds no variant for the object, the result is empty rather
// than a default content.
std::optional<VariantContent> Host::ReadVariant(REALobject object) {
  const VariantValue* value = impl_->VariantOf(object);
  if (value == nullptr) return std::nullopt;
  VariantContent content;
  switch (value->kind) {
    case VariantValue::Kind::Integer:
      content.kind = VariantContent::Kind::Integer;
      content.integer = value->integer;
      break;
    case VariantValue::Kind::Double:
      content.kind = VariantContent::Kind::Double;
      content.real = value->real;
      break;
    case VariantValue::Kind::Boolean:
      content.kind = VariantContent::Kind::Boolean;
      content.boolean = value->boolean;
      break;
    case VariantValue::Kind::String:
      content.kind = VariantContent::Kind::String;
      content.text = StringText(value->string);
      break;
    case VariantValue::Kind::Object:
      content.kind = VariantContent::Kind::Object;
      content.object = value->object;
      break;
  }
  return content;
}

}  // namespace oskhost
