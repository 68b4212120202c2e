' StringTokenizerArray: splits a string once; tokens by 1-based index.
Dim fields As New StringTokenizerArray("name;;age;city", ";")
Print "TokenCount: " + Str(fields.TokenCount)
Print "second token: [" + fields(2) + "]"
Print "TokenAt(4): " + fields.TokenAt(4)
Print "out of range gives [" + fields(9) + "]"
For Each f As String In fields
  Print "  [" + f + "]"
Next
