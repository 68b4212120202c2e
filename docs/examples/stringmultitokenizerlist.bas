' StringMultiTokenizerList: tokens end at the earliest of several delimiters.
Dim delims As New StringTokenizerArray(", ;", " ")
Dim fields As New StringMultiTokenizerList("name,age;city", delims)
For Each field As String In fields
  Print field
Next
Dim shortFirst As New StringTokenizerArray(", ,,", " ")
Dim a As New StringMultiTokenizerList("x,,y", shortFirst)
While a.HasMoreTokens
  Print "<" + a.NextToken + ">"
Wend
Dim longFirst As New StringTokenizerArray(",, ,", " ")
Dim b As New StringMultiTokenizerList("x,,y", longFirst)
While b.HasMoreTokens
  Print "<" + b.NextToken + ">"
Wend
