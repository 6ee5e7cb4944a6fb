/* The grammar of the script language, turned by bison into the front end's
 * LALR(1) parser (generated into the build folder). There is no syntax tree:
 * each rule's action runs when the rule is reduced and calls the semantic
 * routines of the compiler object, which emit quadruples at once. Values on the
 * stack are 32-bit words: as a rule kept copies of texts (operand names, type
 * texts, labels) that the compiler object frees after the parse.
 *
 * The first syntax error ends the parse (no rule uses the error token). Two
 * actions read what the scanner has not read yet: a typedef makes its name a
 * type name for the next token, and a brace initialiser is read as raw text.
 * Both rely on bison reducing a state whose only action is a reduction without
 * fetching the next token; the actions check that no token was read ahead.
 */
%{
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/back/host_callbacks.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"
#include "compiler/front/grammar_actions.h"
#include "compiler/front/scanner.h"

namespace {
const char* parserMessage(const char* text);
// The base type of the member declarators being read (member lists do not
// nest inside a declarator).
std::string memberBase;
}  // namespace

// Bison's own message texts, in the words of this compiler.
#define YY_(text) parserMessage(text)
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

#define cc (*g_compiler)

// Statements that run code are refused outside a function body.
#define REQUIRE_FUNCTION()                                \
  if (!cc.symbols.inFunction) {                           \
    cc.errorAtSource("Statement outside of function");    \
    YYABORT;                                              \
  }
// A routine that gave no result has reported why; the parse ends.
#define REQUIRE(value) \
  if (!(value)) YYABORT;
// The action reads the input itself: no token may have been read ahead.
#define REQUIRE_NO_LOOKAHEAD(what)                      \
  if (yychar != TAVRO_PARSE_EMPTY) {                    \
    cc.errorAtSource("Parser read ahead of the " what); \
    YYABORT;                                            \
  }

int tavro_parse_lex();
void tavro_parse_error(const char* message);
%}

%define api.prefix {tavro_parse_}
%define lr.type lalr
/* A state whose only action is a reduction reduces without reading a token;
 * the typedef and brace-initialiser actions depend on it. */
%define lr.default-reduction most
%define parse.error simple

%union {
  char* text;
  intptr_t word;
}

%token <text> INTEGER_CONSTANT 257 CHAR_CONSTANT 258 IDENTIFIER 259 STRING_LITERAL 260
%token <text> FLOAT_CONSTANT 261 TYPE_NAME 262
%token <word> BREAK 264 CASE 265 CHAR 266 CONTINUE 268 DEFAULT 269 DO 270 DOUBLE 271 ELSE 272
%token <word> ENUM 273 CDECL 274 STDCALL 275 EXTERN 277 FLOAT 278 FOR 279 GOTO 280 IF 281
%token <word> INT 282 LONG 283 RETURN 285 SHORT 286 EXIT 288 FIXED 291 SIZEOF 292 STATIC 293
%token <word> STRUCT 294 SWITCH 295 TYPEDEF 296 UNION 297 VOID 299 WHILE 301
%token <word> DEC_OP 308 LEFT_OP 309 RIGHT_OP 310 LE_OP 311 GE_OP 312 EQ_OP 313 NE_OP 314
%token <word> AND_OP 315 OR_OP 316 PTR_OP 317 INC_OP 318 MUL_ASSIGN 319 DIV_ASSIGN 320
%token <word> MOD_ASSIGN 321 ADD_ASSIGN 322 SUB_ASSIGN 323 LEFT_ASSIGN 324 RIGHT_ASSIGN 325
%token <word> AND_ASSIGN 326 XOR_ASSIGN 327 OR_ASSIGN 328 ELLIPSIS 334 TRIPLE_EQ 354

/* Assignment binds loosest; the unary operators and casts tightest. */
%right '=' ADD_ASSIGN SUB_ASSIGN MUL_ASSIGN DIV_ASSIGN MOD_ASSIGN LEFT_ASSIGN RIGHT_ASSIGN
       AND_ASSIGN XOR_ASSIGN OR_ASSIGN
%left OR_OP
%left AND_OP
%left '|'
%left '^'
%left '&'
%left '<' '>' LE_OP GE_OP EQ_OP NE_OP
%left LEFT_OP RIGHT_OP
%left '+' '-'
%left '*' '/' '%'
%right UNARY

/* Ten shift/reduce conflicts, each resolved by shifting: '.', "->" and '['
 * after "*p" or "&p" bind to p (three each); a second '[' goes on with the
 * subscripts; a '*' after "type *" adds a pointer level; the dangling else
 * belongs to the inner if; and "[n] =" of a one-dimensional array with a
 * brace list is read by its own rule. */
%expect 10

%type <text> name_ref subscripts postfix operand constant constant_list list_constant expr
%type <text> cast assignment dimensions declaration struct_definition struct_type
%type <text> member_list member_declaration member_declarators member_inits type
%type <text> function_head parameter_list convention call if_head if_else_head
%type <text> struct_open expr_list
%type <word> stars case_body

%start program

%%

program
  : %empty                  { cc.statementStart = cc.quadrupleCounter; }
  | program statement       { cc.statementStart = cc.quadrupleCounter; }
  ;

statement
  : assignment ';'                              { REQUIRE_FUNCTION(); }
  | declaration ';'
  | STATIC static_mark declaration ';'          { cc.symbols.staticDeclaration = 0; }
  | EXTERN extern_mark declaration ';'          { cc.symbols.pointerDeclaration = 0; }
  | call ';'                                    { REQUIRE_FUNCTION(); }
  | function_definition
  | function_head ';'
  | if_statement
  | switch_statement
  | loop_statement
  | block
  | BREAK ';'                                   { REQUIRE(cc.breakStatement()); }
  | CONTINUE ';'                                { REQUIRE(cc.continueStatement()); }
  | RETURN ';'                                  { REQUIRE_FUNCTION(); cc.returnStatement(""); }
  | RETURN expr ';'                             { REQUIRE_FUNCTION(); cc.returnStatement($2); }
  | EXIT ';'                                    {
                                                  REQUIRE_FUNCTION();
                                                  cc.emitQuadruple("EXIT", "", "", "");
                                                }
  | GOTO IDENTIFIER ';'                         {
                                                  REQUIRE_FUNCTION();
                                                  cc.labelStatement("GOTO", $2);
                                                }
  | IDENTIFIER ':' label_mark statement
  | TYPEDEF type IDENTIFIER ';'                 {
                                                  REQUIRE_NO_LOOKAHEAD("typedef name");
                                                  cc.symbols.defineTypedef($3, $2);
                                                }
  | struct_definition ';'
  | struct_initialiser
  ;

static_mark : %empty        { cc.symbols.staticDeclaration = 1; } ;
extern_mark : %empty        { cc.symbols.pointerDeclaration = 1; } ;
label_mark  : %empty        {
                              REQUIRE_FUNCTION();
                              cc.labelStatement("DEFINE", $<text>-1);
                            } ;

block
  : '{' '}'                                     {
                                                  REQUIRE_FUNCTION();
                                                  cc.symbols.pushScope();
                                                  cc.symbols.popScope();
                                                }
  | '{' block_open statement_list '}'           { cc.symbols.popScope(); }
  ;

block_open : %empty         { REQUIRE_FUNCTION(); cc.symbols.pushScope(); } ;

statement_list
  : statement
  | statement_list statement
  ;

name_ref : IDENTIFIER       { REQUIRE($$ = cc.referenceIdentifier($1)); } ;

subscripts
  : '[' expr ']'                                { $$ = $2; }
  | subscripts '[' expr ']'                     { $$ = grammar::joined(cc, $1, ",", $3); }
  ;

postfix
  : name_ref
  | postfix '.' IDENTIFIER                      { REQUIRE($$ = cc.memberAccess($1, $3, 0)); }
  | postfix PTR_OP IDENTIFIER                   { REQUIRE($$ = cc.memberAccess($1, $3, 1)); }
  | '(' expr ')'                                { $$ = $2; }
  | '*' postfix                                 { REQUIRE($$ = cc.dereference($2)); }
  | postfix subscripts                          { REQUIRE($$ = cc.subscript($1, $2)); }
  | '&' postfix                                 { $$ = cc.addressOf($2); }
  | constant
  ;

operand : postfix ;

constant
  : STRING_LITERAL                              { $$ = grammar::stringConstant(cc, $1); }
  | CHAR_CONSTANT                               { $$ = grammar::charConstant(cc, $1); }
  | FLOAT_CONSTANT                              { $$ = grammar::floatConstant(cc, $1); }
  | INTEGER_CONSTANT                            { $$ = grammar::integerConstant(cc, $1); }
  | SIZEOF '(' type ')'                         { $$ = grammar::sizeofConstant(cc, $3); }
  | SIZEOF '(' postfix ')'                      {
                                                  $$ = grammar::sizeofConstant(cc, cc.operandType($3));
                                                }
  ;

constant_list
  : list_constant
  | constant_list ',' list_constant             { $$ = grammar::joined(cc, $1, ",", $3); }
  ;

list_constant
  : INTEGER_CONSTANT                            { $$ = grammar::listConstant(cc, $1, false); }
  | FLOAT_CONSTANT                              { $$ = grammar::listConstant(cc, $1, false); }
  | '-' INTEGER_CONSTANT                        { $$ = grammar::listConstant(cc, $2, true); }
  | '-' FLOAT_CONSTANT                          { $$ = grammar::listConstant(cc, $2, true); }
  | CHAR_CONSTANT                               { $$ = grammar::listConstant(cc, $1, false); }
  ;

expr
  : expr '+' expr                               { $$ = cc.applyOperator(0, "ADD", $1, $3); }
  | expr '-' expr                               { $$ = cc.applyOperator(0, "SUB", $1, $3); }
  | expr '*' expr                               { $$ = cc.applyOperator(0, "MUL", $1, $3); }
  | expr '/' expr                               { $$ = cc.applyOperator(0, "DIV", $1, $3); }
  | expr '%' expr                               { $$ = cc.applyOperator(0, "MOD", $1, $3); }
  | expr '>' expr                               { $$ = cc.applyOperator(1, "GT", $1, $3); }
  | expr '<' expr                               { $$ = cc.applyOperator(1, "LT", $1, $3); }
  | expr GE_OP expr                             { $$ = cc.applyOperator(1, "GE", $1, $3); }
  | expr LE_OP expr                             { $$ = cc.applyOperator(1, "LE", $1, $3); }
  | expr EQ_OP expr                             { $$ = cc.applyOperator(1, "EQ", $1, $3); }
  | expr NE_OP expr                             { $$ = cc.applyOperator(1, "NE", $1, $3); }
  | expr RIGHT_OP expr                          { $$ = cc.applyOperator(1, "RIGHT", $1, $3); }
  | expr LEFT_OP expr                           { $$ = cc.applyOperator(1, "LEFT", $1, $3); }
  | expr '&' expr                               { $$ = cc.applyOperator(1, "AND", $1, $3); }
  | expr '|' expr                               { $$ = cc.applyOperator(1, "OR", $1, $3); }
  | expr '^' expr                               { $$ = cc.applyOperator(1, "XOR", $1, $3); }
  | expr AND_OP expr                            { $$ = cc.applyOperator(1, "ANDAND", $1, $3); }
  | expr OR_OP expr                             { $$ = cc.applyOperator(1, "OROR", $1, $3); }
  | '-' expr %prec UNARY                        { $$ = cc.applyOperator(0, "NEG", $2, ""); }
  | '!' expr %prec UNARY                        { $$ = cc.applyOperator(1, "NOT", $2, ""); }
  | '~' expr %prec UNARY                        { $$ = cc.applyOperator(1, "BITNOT", $2, ""); }
  | operand                                     { $$ = cc.loadedOperand($1); }
  | call                                        { $$ = cc.callResult($1); }
  | cast expr %prec UNARY                       { $$ = cc.castTo($1, $2); }
  | assignment                                  { $$ = cc.loadedOperand($1); }
  ;

cast : '(' type ')'         { $$ = $2; } ;

assignment
  : operand '=' expr                            { $$ = cc.applyOperator(2, "EQU", $1, $3); }
  | operand ADD_ASSIGN expr                     { $$ = cc.applyOperator(2, "ADD", $1, $3); }
  | operand SUB_ASSIGN expr                     { $$ = cc.applyOperator(2, "SUB", $1, $3); }
  | operand MUL_ASSIGN expr                     { $$ = cc.applyOperator(2, "MUL", $1, $3); }
  | operand DIV_ASSIGN expr                     { $$ = cc.applyOperator(2, "DIV", $1, $3); }
  | operand RIGHT_ASSIGN expr                   { $$ = cc.applyOperator(2, "RIGHT", $1, $3); }
  | operand LEFT_ASSIGN expr                    { $$ = cc.applyOperator(2, "LEFT", $1, $3); }
  | operand MOD_ASSIGN expr                     { $$ = cc.applyOperator(2, "MOD", $1, $3); }
  | operand AND_ASSIGN expr                     { $$ = cc.applyOperator(2, "AND", $1, $3); }
  | operand XOR_ASSIGN expr                     { $$ = cc.applyOperator(2, "XOR", $1, $3); }
  | operand OR_ASSIGN expr                      { $$ = cc.applyOperator(2, "OR", $1, $3); }
  | operand INC_OP                              { $$ = cc.postStep("INC", $1); }
  | operand DEC_OP                              { $$ = cc.postStep("DEC", $1); }
  | INC_OP operand                              { $$ = cc.applyOperator(2, "INC", $2, ""); }
  | DEC_OP operand                              { $$ = cc.applyOperator(2, "DEC", $2, ""); }
  ;

dimensions
  : '[' INTEGER_CONSTANT ']'                    { $$ = $2; }
  | dimensions '[' INTEGER_CONSTANT ']'         { $$ = grammar::joined(cc, $1, ",", $3); }
  ;

/* The value of a declaration is its base type, which names after a ','
 * take (with their own stars). */
declaration
  : type IDENTIFIER                             {
                                                  cc.declareVariable($1, $2, nullptr);
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | type IDENTIFIER '=' expr                    {
                                                  /* A pointer to a structure initialised from a
                                                   * string is a checked variable. */
                                                  if (!cc.declareCheckedString($1, $2, $4))
                                                    REQUIRE(cc.declareVariable($1, $2, $4));
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | declaration ',' IDENTIFIER '=' expr         { REQUIRE(cc.declareVariable($1, $3, $5)); }
  | declaration ',' stars IDENTIFIER '=' expr   {
                                                  REQUIRE(cc.declareVariable(
                                                      CCompiler::adjustPointerLevel($1, $3), $4, $6));
                                                }
  | type IDENTIFIER dimensions                  {
                                                  cc.declareArray($1, $2, $3, "", 0);
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | type IDENTIFIER '[' INTEGER_CONSTANT ']' '=' '{' constant_list '}' {
                                                  cc.declareArray($1, $2, $4, $8, 0);
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | type IDENTIFIER dimensions '=' '{' constant_list '}' {
                                                  cc.declareArray($1, $2, $3, $6, 0);
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | type IDENTIFIER '[' ']' '=' '{' constant_list '}' {
                                                  cc.declareArray($1, $2, "", $7, 0);
                                                  $$ = cc.keep(grammar::baseType($1));
                                                }
  | declaration ',' IDENTIFIER                  { cc.declareVariable($1, $3, nullptr); }
  | declaration ',' stars IDENTIFIER            {
                                                  cc.declareVariable(CCompiler::adjustPointerLevel($1, $3),
                                                                     $4, nullptr);
                                                }
  | declaration ',' IDENTIFIER dimensions       { cc.declareArray($1, $3, $4, "", 0); }
  | declaration ',' stars IDENTIFIER dimensions {
                                                  cc.declareArray(CCompiler::adjustPointerLevel($1, $3),
                                                                  $4, $5, "", 0);
                                                }
  ;

struct_definition
  : STRUCT IDENTIFIER '{' struct_open member_list '}' {
                                                  $$ = cc.keep(cc.symbols.findStructTag($2));
                                                  grammar::checkSelfContainment(cc, $$, $5);
                                                  cc.symbols.storeStructDefinition($$, $5);
                                                }
  ;

struct_open : %empty        { $$ = cc.defineStructType($<text>-1, ""); } ;

struct_type
  : struct_definition
  | STRUCT '{' member_list '}'                  { $$ = cc.defineStructType("", $3); }
  | STRUCT IDENTIFIER                           {
                                                  $$ = cc.keep(cc.symbols.findStructTag($2));
                                                  if (!*$$) {
                                                    cc.errorAtSource(std::string($2) +
                                                        " (Struct) undeclared identifier.\n");
                                                    YYABORT;
                                                  }
                                                }
  ;

member_list
  : member_declaration ';'
  | member_list member_declaration ';'          { $$ = grammar::joined(cc, $1, "|", $2); }
  ;

member_declaration
  : member_declarators
  | type convention IDENTIFIER '(' parameter_list ')' {
                                                  $$ = grammar::memberFunction(cc, $1, $2, $3, $5);
                                                }
  | type IDENTIFIER '(' parameter_list ')'      {
                                                  $$ = grammar::memberFunction(cc, $1, "cdecl", $2, $4);
                                                }
  ;

/* Names after a ',' take the base type of the first member's type. */
member_declarators
  : type IDENTIFIER                             {
                                                  memberBase = grammar::baseType($1);
                                                  $$ = grammar::memberEntry(cc, $1, $2, nullptr);
                                                }
  | type IDENTIFIER dimensions                  {
                                                  memberBase = grammar::baseType($1);
                                                  $$ = grammar::memberEntry(cc, $1, $2, $3);
                                                }
  | member_declarators ',' IDENTIFIER           {
                                                  $$ = grammar::joined(cc, $1, "|",
                                                      grammar::memberEntry(cc, memberBase, $3, nullptr));
                                                }
  | member_declarators ',' stars IDENTIFIER     {
                                                  $$ = grammar::joined(cc, $1, "|", grammar::memberEntry(
                                                      cc, CCompiler::adjustPointerLevel(memberBase, $3),
                                                      $4, nullptr));
                                                }
  | member_declarators ',' IDENTIFIER dimensions {
                                                  $$ = grammar::joined(cc, $1, "|",
                                                      grammar::memberEntry(cc, memberBase, $3, $4));
                                                }
  | member_declarators ',' stars IDENTIFIER dimensions {
                                                  $$ = grammar::joined(cc, $1, "|", grammar::memberEntry(
                                                      cc, CCompiler::adjustPointerLevel(memberBase, $3),
                                                      $4, $5));
                                                }
  ;

struct_initialiser
  : type IDENTIFIER '=' '{' init_open member_inits '}' {
                                                  REQUIRE(cc.initStruct($1, $2, $6));
                                                }
  ;

/* A brace list for a structure that the data checker parses is read here as
 * raw text, and "^}" is left for the parser. */
init_open : %empty          {
                              REQUIRE_NO_LOOKAHEAD("brace list");
                              cc.declareCheckedList($<text>-3, $<text>-2);
                            } ;

member_inits
  : '^'                                         { $$ = cc.keep("(NULL)"); }
  | IDENTIFIER '=' expr ';'                     { $$ = grammar::joined(cc, $1, ":", $3); }
  | member_inits IDENTIFIER '=' expr ';'        {
                                                  $$ = grammar::joined(cc, $1, "|",
                                                      grammar::joined(cc, $2, ":", $4));
                                                }
  ;

stars
  : '*'                                         { $$ = 1; }
  | stars '*'                                   { $$ = $1 + 1; }
  ;

type
  : LONG                                        { $$ = cc.keep("LONG"); }
  | INT                                         { $$ = cc.keep("LONG"); }
  | DOUBLE                                      { $$ = cc.keep("DOUBLE"); }
  | CHAR                                        { $$ = cc.keep("CHAR"); }
  | FLOAT                                       { $$ = cc.keep("FLOAT"); }
  | SHORT                                       { $$ = cc.keep("SHORT"); }
  | FIXED                                       { $$ = cc.keep("FIXED"); }
  | VOID                                        { $$ = cc.keep("VOID"); }
  | LONG DOUBLE                                 { $$ = cc.keep("DOUBLE"); }
  | TYPE_NAME                                   { $$ = cc.typedefTypeOf($1); }
  | type stars                                  { $$ = grammar::pointerType(cc, $1, $2); }
  | struct_type
  ;

function_head
  : type convention IDENTIFIER '(' parameter_list ')' {
                                                  $$ = cc.declareFunction($3, $2, $1,
                                                                          grammar::parameterTypes($5));
                                                }
  | type IDENTIFIER '(' parameter_list ')'      {
                                                  $$ = cc.declareFunction($2, "cdecl", $1,
                                                                          grammar::parameterTypes($4));
                                                }
  | type '(' '*' convention IDENTIFIER ')' '(' parameter_list ')' {
                                                  $$ = cc.declareFunction($5, $4, $1,
                                                                          grammar::parameterTypes($8));
                                                }
  | type '(' '*' IDENTIFIER ')' '(' parameter_list ')' {
                                                  $$ = cc.declareFunction($4, "cdecl", $1,
                                                                          grammar::parameterTypes($7));
                                                }
  ;

parameter_list
  : %empty                                      {
                                                  grammar::clearParameterNames();
                                                  $$ = cc.keep("");
                                                }
  | type                                        { $$ = grammar::firstParameter(cc, $1, nullptr); }
  | type IDENTIFIER                             { $$ = grammar::firstParameter(cc, $1, $2); }
  | IDENTIFIER                                  { $$ = grammar::firstParameter(cc, nullptr, $1); }
  | parameter_list ',' type                     { $$ = grammar::nextParameter(cc, $1, $3, nullptr); }
  | parameter_list ',' type IDENTIFIER          { $$ = grammar::nextParameter(cc, $1, $3, $4); }
  | parameter_list ',' IDENTIFIER               { $$ = grammar::nextParameter(cc, $1, nullptr, $3); }
  | parameter_list ',' ELLIPSIS                 { $$ = grammar::nextParameter(cc, $1, "...", nullptr); }
  ;

convention
  : CDECL                                       { $$ = cc.keep("cdecl"); }
  | STDCALL                                     { $$ = cc.keep("stdcall"); }
  ;

function_definition
  : function_head body_open block               { cc.endFunction($1); }
  ;

body_open
  : %empty                                      {
                                                  if (cc.symbols.inFunction) {
                                                    cc.errorAtSource(std::string(
                                                        "Function defined inside function: ") + $<text>0);
                                                    YYABORT;
                                                  }
                                                  cc.beginFunction($<text>0);
                                                }
  ;

call
  : operand '(' call_open argument_list ')'     { REQUIRE($$ = cc.callFunction($1)); }
  ;

call_open : %empty          { cc.argumentStack.push_back("#End"); } ;

argument_list
  : %empty
  | expr                                        { cc.argumentStack.push_back($1); }
  | argument_list ',' expr                      { cc.argumentStack.push_back($3); }
  ;

if_statement
  : if_head statement                           { cc.setQuadrupleField($1, 3, cc.newLabelName()); }
  | if_else_head statement                      { cc.setQuadrupleField($1, 3, cc.newLabelName()); }
  ;

if_head
  : IF '(' expr ')'                             {
                                                  REQUIRE_FUNCTION();
                                                  std::string condition = cc.conditionValue($3);
                                                  $$ = cc.newLabelName();
                                                  cc.emitQuadruple("FALSEGOTO", condition, "", "");
                                                }
  ;

if_else_head
  : if_head statement ELSE                      {
                                                  $$ = cc.newLabelName();
                                                  cc.emitQuadruple("GOTO", "", "", "");
                                                  cc.setQuadrupleField($1, 3, cc.newLabelName());
                                                }
  ;

switch_statement
  : SWITCH '(' expr ')' '{' switch_open case_list '}' { cc.switchEnd(); }
  ;

switch_open : %empty        { REQUIRE_FUNCTION(); cc.switchOpen($<text>-2); } ;
/* A failed test goes on with the next case's test, its value included. */
case_start : %empty         { cc.caseStart(); } ;
case_mark : %empty          { cc.caseTest($<text>-1); } ;
case_body_open : %empty     { cc.caseStatementsStart(); } ;
default_mark : %empty       { cc.defaultStart(); } ;

case_list
  : case_clause
  | case_list case_clause
  | case_list DEFAULT ':' default_mark case_body { cc.caseEnd($5); }
  ;

case_clause : CASE case_start expr ':' case_mark case_body { cc.caseEnd($6); } ;

/* The value tells whether the case has statements. */
case_body
  : %empty                                      { cc.caseWithoutStatements(); $$ = 0; }
  | case_body_open statement_list               { $$ = 1; }
  ;

/* Every expression is translated in order; the value is the last one's, as
 * with C's comma operator. */
expr_list
  : expr
  | expr_list ',' expr                          { $$ = $3; }
  ;

/* Loop conditions go through CCompiler::conditionValue, like if's. */
while_word : WHILE          { REQUIRE_FUNCTION(); REQUIRE(cc.whileStart()); } ;
while_head : while_word '(' expr_list ')'       { cc.whileCondition($3); } ;
do_word : DO                { REQUIRE_FUNCTION(); REQUIRE(cc.doStart()); } ;
do_condition : %empty       { cc.doConditionStart(); } ;

for_init
  : FOR '(' expr_list ';'                       { REQUIRE_FUNCTION(); REQUIRE(cc.forStart()); }
  | FOR '(' ';'                                 { REQUIRE_FUNCTION(); REQUIRE(cc.forStart()); }
  ;

for_condition
  : for_init expr_list ';'                      { cc.forCondition($2); }
  | for_init ';'                                { cc.forCondition(""); }
  ;

for_head
  : for_condition expr_list ')'                 { cc.forBodyStart(); }
  | for_condition ')'                           { cc.forBodyStart(); }
  ;

loop_statement
  : while_head statement                        { cc.whileEnd(); }
  | while_head ';'                              { cc.whileEnd(); }
  | do_word statement WHILE do_condition '(' expr ')' ';' { cc.doEnd($6); }
  | for_head statement                          { cc.forEnd(); }
  | for_head ';'                                { cc.forEnd(); }
  ;

%%

namespace {

const char* parserMessage(const char* text) {
  if (std::strcmp(text, "memory exhausted") == 0) return "parser stack overflow";
  return text;
}

}  // namespace

int tavro_parse_lex() {
  int code = nextToken();
  tavro_parse_lval.word = scannerTokenValue();
  // A hexadecimal constant may be written 0X; the rest of the compiler reads
  // only the 0x form.
  if (code == INTEGER_CONSTANT && tavro_parse_lval.text[0] == '0' && tavro_parse_lval.text[1] == 'X')
    tavro_parse_lval.text[1] = 'x';
  return code;
}

// A syntax error at a word of C that the language lacks names the word, so
// that the message speaks of what the script holds. Empty for other tokens.
static std::string missingConstruct(int token) {
  switch (token) {
    case ENUM: return ": there is no enum; name numbers with #define";
    case UNION: return ": there is no union";
    case '?': return ": there is no conditional operator ?:; use ifelse(c, a, b) or an if";
    default: return "";
  }
}

// A host that asked the compile to stop (the abort flag) hears of no further
// error: the parse ends at the end of input the scanner then gives. Neither
// does the end of input after an unclosed comment or string, which the
// scanner has reported. A syntax error says where its cause may lie when the
// scanner knows more than the current line.
void tavro_parse_error(const char* message) {
  if (compiler::abortFlag || scannerInputEndedByError()) return;
  std::string text = message ? message : "";
  if (text == "syntax error") text += missingConstruct(tavro_parse_char);
  if (text == "syntax error") text += syntaxErrorNote();
  cc.parserError(text.c_str());
}

int runParser() {
  tavro_parse_nerrs = 0;
  grammar::startParse();
  memberBase.clear();
  return tavro_parse_parse();
}

int parserErrorCount() { return tavro_parse_nerrs; }

// The grammar's token codes are the scanner's.
static_assert(int{INTEGER_CONSTANT} == token::INTEGER_CONSTANT && int{TYPE_NAME} == token::TYPE_NAME);
static_assert(int{BREAK} == token::BREAK && int{WHILE} == token::WHILE);
static_assert(int{DEC_OP} == token::DEC_OP && int{OR_ASSIGN} == token::OR_ASSIGN);
static_assert(int{ELLIPSIS} == token::ELLIPSIS && int{TRIPLE_EQ} == token::TRIPLE_EQ);
