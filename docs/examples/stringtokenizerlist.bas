' StringTokenizerList: one token per call.
Dim words As New StringTokenizerList("a,b,c,", ",")
While words.HasMoreTokens
  Print "<" + words.NextToken + ">"
Wend
Print "[" + words.NextToken + "]"
words.MoveFirst
words.SkipTokens(2)
Print words.PeekNext
Print words.NextToken
Print words.HasMoreTokens
Print "<" + words.NextToken + ">"
Print words.HasMoreTokens
