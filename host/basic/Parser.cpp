// Parser of the subset of the host language that `oskhost run` executes.
// Words are matched without regard to case. The grammar:
//
//   program    = { line } ;
//   line       = [ statement | sub | function | class ] LINE_END ;
//   sub        = "Sub" NAME "(" [ params ] ")" LINE_END block "End" "Sub" ;
//   function   = "Function" NAME "(" [ params ] ")" "As" type LINE_END block "End" "Function" ;
//   params     = param { "," param } ;
//   param      = [ "ByVal" ] NAME "As" type ;
//   class      = "Class" NAME [ "Implements" type { "," type } ] LINE_END
//                { ( dim | sub | function ) LINE_END } "End" "Class" ;
//   block      = { [ statement ] LINE_END } ;
//   statement  = dim | if | for | foreach | while | print | return | exit
//              | postfix "=" expression           (assignment)
//              | postfix [ expression { "," expression } ]   (call) ;
//   dim        = ( "Dim" | "Var" ) NAME "As" [ "New" ] type [ "(" [ args ] ")" ]
//                [ "=" expression ] ;
//   if         = "If" expression "Then" ( LINE_END block
//                { "ElseIf" expression "Then" LINE_END block }
//                [ "Else" LINE_END block ] "End" "If"
//              | statement [ "Else" statement ] ) ;
//   for        = "For" NAME [ "As" type ] "=" expression "To" expression
//                [ "Step" expression ] LINE_END block "Next" [ NAME ] ;
//   foreach    = "For" "Each" NAME "As" type "In" expression LINE_END block "Next" [ NAME ] ;
//   while      = "While" expression LINE_END block "Wend" ;
//   print      = "Print" [ expression ] ;
//   return     = "Return" [ expression ] ;
//   exit       = "Exit" ( "For" | "While" | "Sub" | "Function" ) ;
//   type       = NAME ;
//   expression = and { "Or" and } ;
//   and        = not { "And" not } ;
//   not        = "Not" not | comparison ;
//   comparison = sum [ ( "=" | "<>" | "<" | ">" | "<=" | ">=" | "Is" ) sum ] ;
//   sum        = product { ( "+" | "-" ) product } ;
//   product    = unary { ( "*" | "/" | "\" | "Mod" ) unary } ;
//   unary      = "-" unary | postfix ;
//   postfix    = primary { "." NAME | "(" [ args ] ")" } ;
//   args       = expression { "," expression } ;
//   primary    = INTEGER | DOUBLE | STRING | "True" | "False" | "Nil" | "Self" | "Me"
//              | "New" type [ "(" [ args ] ")" ] | NAME | "(" expression ")" ;
#include "Parser.h"

#include <cerrno>
#include <cstdlib>

#include "Lexer.h"

namespace oskhost::basic {

namespace {

// Words that cannot name a variable, procedure or class.
const char* const kReserved[] = {"and",   "as",   "byval",  "class",  "dim",  "each", "else", "elseif",
                                 "end",   "exit", "false",  "for",    "function", "if", "implements", "in",
                                 "is",    "me",   "mod",    "new",    "next", "nil",  "not",  "or",
                                 "print", "return", "self", "step",   "sub",  "then", "to",   "true",
                                 "var",   "wend", "while"};

// The table is all lowercase, so lowering the word first makes the check ignore case. Self and Me
// are listed, yet ParseStatement and ParsePrimary still accept them where a statement or value
// starts.
bool IsReserved(const std::string& word) {
  const std::string lower = LowerWord(word);
  for (const char* reserved : kReserved) {
    if (lower == reserved) return true;
  }
  return false;
}

// "if" -> "End If", "next" -> "Next": how a closing word is written.
std::string Closing(const std::string& word) {
  std::string shown = word;
  // Shifts the first byte from lowercase to uppercase; each caller passes a lowercase literal.
  shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  return word == "next" || word == "wend" ? shown : "End " + shown;
}

// Recursive descent with one method per grammar rule; pos_ indexes the current token, and depth_
// counts the blocks and expressions being parsed at once.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Each top-level item must end its line, and a blank line only consumes its LineEnd. Procedures,
  // classes and loose statements go to separate lists, each in source order.
  void ParseProgram(Program& program) {
    while (!At(Token::Kind::End)) {
      if (IsWord("sub") || IsWord("function")) {
        program.procedures.push_back(ParseProcedure());
      } else if (IsWord("class")) {
        program.classes.push_back(ParseClass());
      } else if (!At(Token::Kind::LineEnd)) {
        program.main.push_back(ParseStatement());
      }
      ExpectLineEnd();
    }
  }

 private:
  // ---- Tokens
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t at = pos_ + ahead;
    // Lookahead past the end sees the final End token instead of reading out of range; Tokenize
    // always supplies that token.
    return tokens_[at < tokens_.size() ? at : tokens_.size() - 1];
  }
  bool At(Token::Kind kind) const { return Peek().kind == kind; }
  bool IsWord(const char* word, std::size_t ahead = 0) const {
    return Peek(ahead).kind == Token::Kind::Word && SameWord(Peek(ahead).text, word);
  }
  bool IsSymbol(const char* symbol) const { return At(Token::Kind::Symbol) && Peek().text == symbol; }
  // Next stops on the final token and keeps returning it, so a parse that runs to the end fails
  // through Expected rather than reading beyond tokens_.
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case Token::Kind::Word: return "'" + token.text + "'";
      case Token::Kind::Integer:
      case Token::Kind::Double: return "the number " + token.text;
      case Token::Kind::String: return "a string";
      case Token::Kind::Symbol: return "'" + token.text + "'";
      case Token::Kind::LineEnd: return "the end of the line";
      case Token::Kind::End: return "the end of the file";
    }
    return "?";
  }
  [[noreturn]] void Expected(const std::string& what) const {
    // Errors point at the token that did not fit: a missing Then reports "expected 'then', found
    // the end of the line".
    throw SyntaxError(Peek().at, "expected " + what + ", found " + Describe(Peek()));
  }
  void ExpectWord(const char* word) {
    if (!IsWord(word)) Expected(std::string("'") + word + "'");
    Next();
  }
  void ExpectSymbol(const char* symbol) {
    if (!IsSymbol(symbol)) Expected(std::string("'") + symbol + "'");
    Next();
  }
  void ExpectLineEnd() {
    // End is accepted without being consumed, so the checks that follow still see it.
    if (!At(Token::Kind::LineEnd) && !At(Token::Kind::End)) Expected("the end of the line");
    if (At(Token::Kind::LineEnd)) Next();
  }
  std::string ExpectName(const char* what) {
    // Reserved words are refused as names: "Dim if As Integer" fails with "expected a variable
    // name, found 'if'".
    if (!At(Token::Kind::Word) || IsReserved(Peek().text)) Expected(what);
    return Next().text;
  }
  TypeName ExpectType() {
    TypeName type;
    type.at = Peek().at;
    type.name = ExpectName("a type name");
    return type;
  }

  // ---- Declarations
  std::unique_ptr<Procedure> ParseProcedure() {
    auto procedure = std::make_unique<Procedure>();
    procedure->at = Peek().at;
    procedure->isFunction = IsWord("function");
    Next();
    procedure->name = ExpectName(procedure->isFunction ? "a function name" : "a sub name");
    ExpectSymbol("(");
    if (!IsSymbol(")")) {
      // The comma expression in the loop condition consumes each comma; the list ends at the first
      // token that is not one.
      do {
        // ByVal is skipped; no parameter records it.
        if (IsWord("byval")) Next();
        Param param;
        param.name = ExpectName("a parameter name");
        ExpectWord("as");
        param.type = ExpectType();
        procedure->params.push_back(std::move(param));
      } while (IsSymbol(",") && (Next(), true));
    }
    ExpectSymbol(")");
    if (procedure->isFunction) {
      ExpectWord("as");
      procedure->result = ExpectType();
    }
    ExpectLineEnd();
    const char* end = procedure->isFunction ? "function" : "sub";
    // Only End Sub or End Function, matching the opening word, closes the body; ExpectEnd then
    // consumes those two words.
    procedure->body = ParseBlock({end});
    ExpectEnd(end);
    return procedure;
  }

  std::unique_ptr<ClassDecl> ParseClass() {
    auto cls = std::make_unique<ClassDecl>();
    cls->at = Peek().at;
    Next();
    cls->name = ExpectName("a class name");
    if (IsWord("implements")) {
      Next();
      do {
        cls->interfaces.push_back(ExpectType());
      } while (IsSymbol(",") && (Next(), true));
    }
    ExpectLineEnd();
    // A class body holds blank lines, Dim or Var fields and methods; any other line is an error.
    for (;;) {
      if (At(Token::Kind::LineEnd)) {
        Next();
      } else if (IsWord("end") && IsWord("class", 1)) {
        break;
      } else if (IsWord("sub") || IsWord("function")) {
        cls->methods.push_back(ParseProcedure());
        ExpectLineEnd();
      } else if (IsWord("dim") || IsWord("var")) {
        cls->fields.push_back(ParseDim());
        ExpectLineEnd();
      } else {
        Expected("'Dim', 'Sub', 'Function' or 'End Class' in a class");
      }
    }
    ExpectEnd("class");
    return cls;
  }

  void ExpectEnd(const char* what) {
    // Consumes both words of the closing pair, such as End and If.
    if (!IsWord("end") || !IsWord(what, 1)) Expected("'" + Closing(what) + "'");
    Next();
    Next();
  }

  // ---- Statements
  // A block ends before a word that closes it ("End X", "Next", "Wend",
  // "Else", "ElseIf"); the caller checks which one it is.
  Block ParseBlock(std::initializer_list<const char*> endWords) {
    // Blocks share depth_ with expressions, so deep nesting of either counts toward the one limit.
    Nested nested(*this);
    Block block;
    for (;;) {
      if (At(Token::Kind::LineEnd)) {
        Next();
        continue;
      }
      // Reaching the end of the file inside a block names its first closing word: an unclosed For
      // reports "expected 'Next'", and an unclosed Else branch still reports "expected 'End If'".
      if (At(Token::Kind::End)) Expected("'" + Closing(*endWords.begin()) + "'");
      bool ends = false;
      for (const char* word : endWords) {
        // Next, Wend, Else and ElseIf close on their own word; every other closing word must
        // follow End, as in End Sub.
        if (SameWord(word, "next") || SameWord(word, "wend") || SameWord(word, "else") || SameWord(word, "elseif")) {
          ends = ends || IsWord(word);
        } else {
          ends = ends || (IsWord("end") && IsWord(word, 1));
        }
      }
      // The closing word is left for the caller, which knows which of several it expects.
      if (ends) return block;
      // Sub, Function and Class inside a block get this message rather than the general one.
      if (IsWord("sub") || IsWord("function") || IsWord("class")) {
        Expected("a statement (Sub, Function and Class belong at the top level)");
      }
      block.push_back(ParseStatement());
      ExpectLineEnd();
    }
  }

  std::unique_ptr<Stmt> NewStmt(Stmt::Kind kind) {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = kind;
    stmt->at = Peek().at;
    return stmt;
  }

  std::unique_ptr<Stmt> ParseStatement() {
    if (IsWord("dim") || IsWord("var")) return ParseDim();
    if (IsWord("if")) return ParseIf();
    if (IsWord("for")) return IsWord("each", 1) ? ParseForEach() : ParseFor();
    if (IsWord("while")) return ParseWhile();
    if (IsWord("print")) {
      auto stmt = NewStmt(Stmt::Kind::Print);
      Next();
      // Stopping at Else lets a one-line If carry a bare Print before its Else.
      if (!At(Token::Kind::LineEnd) && !IsWord("else")) stmt->value = ParseExpression();
      return stmt;
    }
    if (IsWord("return")) {
      auto stmt = NewStmt(Stmt::Kind::Return);
      Next();
      if (!At(Token::Kind::LineEnd) && !IsWord("else")) stmt->value = ParseExpression();
      return stmt;
    }
    if (IsWord("exit")) {
      auto stmt = NewStmt(Stmt::Kind::Exit);
      Next();
      if (!IsWord("for") && !IsWord("while") && !IsWord("sub") && !IsWord("function")) {
        Expected("'For', 'While', 'Sub' or 'Function' after 'Exit'");
      }
      // Next returns the chosen word, which is lowered so the mapping below ignores its case.
      const std::string word = LowerWord(Next().text);
      stmt->exit = word == "for" ? ExitKind::For : word == "while" ? ExitKind::While
                 : word == "sub" ? ExitKind::Sub : ExitKind::Function;
      return stmt;
    }
    if (!At(Token::Kind::Word) || IsReserved(Peek().text)) {
      // Self and Me are reserved yet may start a statement, as in Me.Count = 0; any other reserved
      // word here, such as a stray End, is an error.
      if (!(IsWord("self") || IsWord("me"))) Expected("a statement");
    }
    auto stmt = NewStmt(Stmt::Kind::Call);
    // The target is parsed as a postfix chain, which stops before '=', so a leading "x = 1"
    // becomes an assignment and never a comparison.
    stmt->target = ParsePostfix();
    if (IsSymbol("=")) {
      stmt->kind = Stmt::Kind::Assign;
      Next();
      stmt->value = ParseExpression();
    } else if (!At(Token::Kind::LineEnd) && !IsWord("else")) {
      // A call without parentheses: "queue.Push item".
      do {
        stmt->args.push_back(ParseExpression());
      } while (IsSymbol(",") && (Next(), true));
    }
    return stmt;
  }

  std::unique_ptr<Stmt> ParseDim() {
    auto stmt = NewStmt(Stmt::Kind::Dim);
    // Dim and Var are treated alike; Next skips whichever was written.
    Next();
    stmt->name = ExpectName("a variable name");
    ExpectWord("as");
    if (IsWord("new")) {
      Next();
      stmt->isNew = true;
    }
    stmt->type = ExpectType();
    // A Dim always has a type; For sets hasType only when As is written.
    stmt->hasType = true;
    // Constructor arguments follow only New; without it, a '(' after the type is left for the
    // caller's line-end check to reject.
    if (stmt->isNew && IsSymbol("(")) stmt->args = ParseArgs();
    if (IsSymbol("=")) {
      if (stmt->isNew) Expected("the end of the line (a Dim As New takes no '=')");
      Next();
      stmt->value = ParseExpression();
    }
    return stmt;
  }

  std::unique_ptr<Stmt> ParseIf() {
    auto stmt = NewStmt(Stmt::Kind::If);
    Next();
    Branch first;
    first.condition = ParseExpression();
    ExpectWord("then");
    // Anything but a line end after Then selects the form below.
    if (!At(Token::Kind::LineEnd)) {
      // The one-line form: If c Then statement [Else statement].
      first.body.push_back(ParseStatement());
      stmt->branches.push_back(std::move(first));
      if (IsWord("else")) {
        Next();
        Branch otherwise;
        // An Else branch has no condition. In "If a Then If b Then x = 1 Else x = 2" the inner If
        // sees the Else first and takes it.
        otherwise.body.push_back(ParseStatement());
        stmt->branches.push_back(std::move(otherwise));
      }
      return stmt;
    }
    ExpectLineEnd();
    // The first block stops at End If, Else or ElseIf; the code below tells which.
    first.body = ParseBlock({"if", "else", "elseif"});
    stmt->branches.push_back(std::move(first));
    while (IsWord("elseif")) {
      Next();
      Branch branch;
      branch.condition = ParseExpression();
      ExpectWord("then");
      ExpectLineEnd();
      branch.body = ParseBlock({"if", "else", "elseif"});
      stmt->branches.push_back(std::move(branch));
    }
    if (IsWord("else")) {
      Next();
      ExpectLineEnd();
      Branch otherwise;
      // After Else only End If closes the block, so an ElseIf there is parsed as a statement and
      // rejected.
      otherwise.body = ParseBlock({"if"});
      stmt->branches.push_back(std::move(otherwise));
    }
    ExpectEnd("if");
    return stmt;
  }

  void ParseNext(const std::string& name) {
    ExpectWord("next");
    // A word after Next must be the loop's own name, compared without case: "For i ... Next j"
    // fails with "expected 'Next' or 'Next i'".
    if (At(Token::Kind::Word) && !IsWord("else")) {
      if (!SameWord(Peek().text, name)) Expected("'Next' or 'Next " + name + "'");
      Next();
    }
  }

  std::unique_ptr<Stmt> ParseFor() {
    auto stmt = NewStmt(Stmt::Kind::For);
    Next();
    stmt->name = ExpectName("a loop variable");
    if (IsWord("as")) {
      Next();
      stmt->type = ExpectType();
      stmt->hasType = true;
    }
    // Step is optional and stays unset when absent; the start and end are full expressions.
    ExpectSymbol("=");
    stmt->from = ParseExpression();
    ExpectWord("to");
    stmt->to = ParseExpression();
    if (IsWord("step")) {
      Next();
      stmt->step = ParseExpression();
    }
    ExpectLineEnd();
    stmt->body = ParseBlock({"next"});
    ParseNext(stmt->name);
    return stmt;
  }

  std::unique_ptr<Stmt> ParseForEach() {
    auto stmt = NewStmt(Stmt::Kind::ForEach);
    Next();
    // The two calls skip For and Each, already recognised by ParseStatement.
    Next();
    stmt->name = ExpectName("a loop variable");
    ExpectWord("as");
    stmt->type = ExpectType();
    stmt->hasType = true;
    ExpectWord("in");
    stmt->value = ParseExpression();
    ExpectLineEnd();
    stmt->body = ParseBlock({"next"});
    ParseNext(stmt->name);
    return stmt;
  }

  std::unique_ptr<Stmt> ParseWhile() {
    auto stmt = NewStmt(Stmt::Kind::While);
    Next();
    stmt->value = ParseExpression();
    ExpectLineEnd();
    stmt->body = ParseBlock({"wend"});
    // ParseBlock stopped at Wend without consuming it.
    ExpectWord("wend");
    return stmt;
  }

  // ---- Expressions
  ExprPtr NewExpr(Expr::Kind kind, Position at) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->at = at;
    return expr;
  }
  // The node takes the operator token's position. When BinaryOperatorOf finds no operator for the
  // text, the token is rejected here.
  ExprPtr Binary(ExprPtr left, const Token& op, ExprPtr right) {
    ExprPtr expr = NewExpr(Expr::Kind::Binary, op.at);
    if (!BinaryOperatorOf(op.text, expr->op)) throw SyntaxError(op.at, "unknown operator '" + op.text + "'");
    expr->left = std::move(left);
    expr->right = std::move(right);
    return expr;
  }

  // Nesting is bounded so that a hostile program cannot overflow the stack.
  struct Nested {
    Parser& parser;
    explicit Nested(Parser& p) : parser(p) {
      // Each recursive rule holding a Nested raises depth_ for its lifetime, and the destructor
      // lowers it when the scope is left by return or exception. At top level, Print with 199
      // nested parentheses reaches 200 and parses; a 200th pair makes 201 and throws.
      if (++parser.depth_ > kMaxNesting) {
        throw SyntaxError(parser.Peek().at, "expressions and blocks nested more than " +
                                                std::to_string(kMaxNesting) + " deep");
      }
    }
    ~Nested() { --parser.depth_; }
  };

  // A left-leaning chain (a + b + c ..., a.b.c ...) deepens the tree too.
  void Longer(int& links) const {
    // Each chain counts its own links from 0, so one chain may hold 1000 operators and the 1001st
    // throws. Operators inside a parenthesised operand start a fresh count.
    if (++links > kMaxChain) {
      throw SyntaxError(Peek().at, "an expression chains more than " + std::to_string(kMaxChain) + " operations");
    }
  }

  ExprPtr ParseExpression() {
    Nested nested(*this);
    ExprPtr left = ParseAnd();
    int links = 0;
    // Or binds loosest and groups leftward: a Or b Or c becomes (a Or b) Or c.
    while (IsWord("or")) {
      Longer(links);
      const Token op = Next();
      left = Binary(std::move(left), op, ParseAnd());
    }
    return left;
  }
  ExprPtr ParseAnd() {
    ExprPtr left = ParseNot();
    int links = 0;
    while (IsWord("and")) {
      Longer(links);
      const Token op = Next();
      left = Binary(std::move(left), op, ParseNot());
    }
    return left;
  }
  ExprPtr ParseNot() {
    // Not binds looser than comparison, so Not a = b is Not (a = b), and Not Not x nests.
    if (IsWord("not")) {
      Nested nested(*this);
      ExprPtr expr = NewExpr(Expr::Kind::Unary, Next().at);
      expr->op = Operator::Not;
      expr->left = ParseNot();
      return expr;
    }
    return ParseComparison();
  }
  ExprPtr ParseComparison() {
    ExprPtr left = ParseSum();
    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    // Only one comparison is taken: in a < b < c the second '<' is left and fails the caller's
    // line-end check. The lexer already joins <>, <= and >=, so '<' never matches their first
    // character.
    for (const char* op : kOps) {
      if (IsSymbol(op)) {
        const Token token = Next();
        return Binary(std::move(left), token, ParseSum());
      }
    }
    // Is is a word rather than a symbol, so it is checked apart from the list.
    if (IsWord("is")) {
      const Token token = Next();
      return Binary(std::move(left), token, ParseSum());
    }
    return left;
  }
  ExprPtr ParseSum() {
    ExprPtr left = ParseProduct();
    int links = 0;
    while (IsSymbol("+") || IsSymbol("-")) {
      Longer(links);
      const Token op = Next();
      left = Binary(std::move(left), op, ParseProduct());
    }
    return left;
  }
  ExprPtr ParseProduct() {
    ExprPtr left = ParseUnary();
    int links = 0;
    // The backslash and Mod share the precedence of * and /.
    while (IsSymbol("*") || IsSymbol("/") || IsSymbol("\\") || IsWord("mod")) {
      Longer(links);
      const Token op = Next();
      left = Binary(std::move(left), op, ParseUnary());
    }
    return left;
  }
  ExprPtr ParseUnary() {
    // Minus binds tighter than the binary operators but looser than postfix: -a * b is (-a) * b,
    // and -a.b is -(a.b). Because Nested counts it, a run of minus signs is limited like nesting.
    if (IsSymbol("-")) {
      Nested nested(*this);
      ExprPtr expr = NewExpr(Expr::Kind::Unary, Next().at);
      expr->op = Operator::Negate;
      expr->left = ParseUnary();
      return expr;
    }
    return ParsePostfix();
  }
  std::vector<ExprPtr> ParseArgs() {
    std::vector<ExprPtr> args;
    ExpectSymbol("(");
    // An empty pair of parentheses gives no arguments.
    if (!IsSymbol(")")) {
      do {
        args.push_back(ParseExpression());
      } while (IsSymbol(",") && (Next(), true));
    }
    ExpectSymbol(")");
    return args;
  }
  ExprPtr ParsePostfix() {
    ExprPtr expr = ParsePrimary();
    int links = 0;
    for (;;) {
      // Each member access and each call is one link toward kMaxChain.
      if (IsSymbol(".") || IsSymbol("(")) Longer(links);
      if (IsSymbol(".")) {
        const Position at = Next().at;
        ExprPtr member = NewExpr(Expr::Kind::Member, at);
        // Any word may follow the dot, reserved or not, so a member named like a keyword still
        // parses.
        if (!At(Token::Kind::Word)) Expected("a method or property name after '.'");
        member->name = Next().text;
        member->left = std::move(expr);
        expr = std::move(member);
      } else if (IsSymbol("(")) {
        // A call takes the position of its opening parenthesis.
        ExprPtr call = NewExpr(Expr::Kind::Call, Peek().at);
        call->args = ParseArgs();
        call->left = std::move(expr);
        expr = std::move(call);
      } else {
        return expr;
      }
    }
  }
  ExprPtr ParsePrimary() {
    const Token& token = Peek();
    switch (token.kind) {
      case Token::Kind::Integer: {
        ExprPtr expr = NewExpr(Expr::Kind::Integer, token.at);
        // errno is cleared so that an ERANGE afterwards can only come from this conversion. A
        // minus sign is a separate Negate node, so the literal itself must fit:
        // -9223372036854775808 fails as too large.
        errno = 0;
        expr->integer = std::strtoll(token.text.c_str(), nullptr, 10);
        if (errno == ERANGE) throw SyntaxError(token.at, "the number " + token.text + " is too large for an Integer");
        Next();
        return expr;
      }
      case Token::Kind::Double: {
        ExprPtr expr = NewExpr(Expr::Kind::Double, token.at);
        // For an exponent beyond double's range, strtod gives HUGE_VAL; no error is raised here.
        expr->real = std::strtod(token.text.c_str(), nullptr);
        Next();
        return expr;
      }
      case Token::Kind::String: {
        ExprPtr expr = NewExpr(Expr::Kind::String, token.at);
        expr->literal = token.text;
        Next();
        return expr;
      }
      case Token::Kind::Symbol:
        // Parentheses only group; they leave no node of their own.
        if (token.text == "(") {
          Next();
          ExprPtr expr = ParseExpression();
          ExpectSymbol(")");
          return expr;
        }
        break;
      case Token::Kind::Word: {
        if (IsWord("true") || IsWord("false")) {
          ExprPtr expr = NewExpr(Expr::Kind::Boolean, token.at);
          // Booleans keep their value in the integer field, as 1 or 0.
          expr->integer = IsWord("true") ? 1 : 0;
          Next();
          return expr;
        }
        // The comma operator consumes the word, then builds the node at the saved position.
        if (IsWord("nil")) return Next(), NewExpr(Expr::Kind::Nil, token.at);
        // Self and Me make the same node.
        if (IsWord("self") || IsWord("me")) return Next(), NewExpr(Expr::Kind::Me, token.at);
        if (IsWord("new")) {
          ExprPtr expr = NewExpr(Expr::Kind::New, token.at);
          Next();
          expr->name = ExpectType().name;
          // Without parentheses, New leaves args empty, as New Foo() does.
          if (IsSymbol("(")) expr->args = ParseArgs();
          return expr;
        }
        // Any other reserved word falls through to the "expected a value" error.
        if (IsReserved(token.text)) break;
        ExprPtr expr = NewExpr(Expr::Kind::Name, token.at);
        expr->name = token.text;
        Next();
        return expr;
      }
      default: break;
    }
    // Expected never returns, so no return statement follows.
    Expected("a value");
  }

  static constexpr int kMaxNesting = 200;
  static constexpr int kMaxChain = 1000;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// Tokenizes the whole source first, so a lexical error is reported before any syntax error, then
// records the string warnings and parses.
Program Parse(const std::string& source, const std::string& file) {
  Program program;
  program.file = file;
  std::vector<Token> tokens = Tokenize(source);
  // Strings are passed on byte for byte; bytes that are not UTF-8 are most
  // likely a file saved in another encoding, so the run goes on with a warning.
  for (const Token& token : tokens) {
    // One warning per offending string, quoting its text through Printable so the bad bytes show
    // as \xNN.
    if (token.kind == Token::Kind::String && !IsUtf8(token.text)) {
      program.warnings.push_back({token.at, "this string holds bytes that are not UTF-8: \"" +
                                                Printable(token.text) + "\""});
    }
  }
  // A temporary Parser takes the tokens and fills the program in place.
  Parser(std::move(tokens)).ParseProgram(program);
  return program;
}

}  // namespace oskhost::basic
