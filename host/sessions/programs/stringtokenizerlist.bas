' StringTokenizerList: hands out tokens one after another.
Dim words As New StringTokenizerList("the quick brown fox", " ")
Print "first: " + words.NextToken
words.SkipTokens 1
While words.HasMoreTokens
  Print "then: " + words.NextToken
Wend

' The same tokens through For Each, which starts again from the first.
Dim count As Integer
For Each w As String In words
  count = count + 1
Next
Print Str(count) + " tokens"
