/* Grammar of the mission script language (generated into the build folder by bison). */
%define api.prefix {msc}
%define api.token.prefix {MSCTOK_}
%define parse.error custom
%parse-param {mscCompilator& driver}
%expect 1

%code requires {
#include <cstdint>
class mscCompilator;
class mscSyntNode;
}

%code {
#include "KXLIB/script/mscParser.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscScanner.h"
#include "KXLIB/script/mscSyntNode.h"
#include "KXLIB/Core/Base/kxMem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
int msclex();
void mscerror(mscCompilator& driver, const char* message);

int32_t Line()
{
    return mscScanner::GetLine();
}

mscSyntNode* Node(mscCompilator& driver, int32_t kind, int32_t count = 0, mscSyntNode* a = nullptr,
                  mscSyntNode* b = nullptr, mscSyntNode* c = nullptr, mscSyntNode* d = nullptr)
{
    return mscSyntNode::Make(driver, kind, count, a, b, c, d);
}

mscSyntNode* NamedNode(mscCompilator& driver, int32_t kind, const char* name, int32_t count = 0,
                       mscSyntNode* a = nullptr)
{
    mscSyntNode* node = mscSyntNode::Make(driver, kind, count, a);
    if (node)
        node->name = name;
    return node;
}
}
}

%union {
    char* text;
    int32_t entier;
    float reel;
    mscSyntNode* node;
}

%token TOKEN_ERROR 258
%token TOKEN_IF 259
%token TOKEN_ELSE 260
%token TOKEN_WHILE 261
%token TOKEN_FOR 262
%token TOKEN_EXTERN 263
%token TOKEN_INCLUDE 264
%token TOKEN_RETURN 265
%token TOKEN_WAIT_TRAME 266
%token TOKEN_PARALLEL 267
%token TOKEN_ADD_ASSIGN 268
%token TOKEN_SUB_ASSIGN 269
%token TOKEN_MUL_ASSIGN 270
%token TOKEN_DIV_ASSIGN 271
%token TOKEN_AND_OP 272
%token TOKEN_OR_OP 273
%token TOKEN_ADDONE_UNARYOP 274
%token TOKEN_SUBONE_UNARYOP 275
%token TOKEN_EQUAL_TEST 276
%token TOKEN_NOTEQUAL_TEST 277
%token TOKEN_SUPEQUAL_TEST 278
%token TOKEN_INFEQUAL_TEST 279
%token <text> TOKEN_OPERATOR 280
%token <text> TOKEN_IDENTIFIER 281
%token <text> TOKEN_STRING 282
%token <entier> TOKEN_ENTIER 283
%token <reel> TOKEN_FLOAT 284
%token ';' ',' '=' '(' ')' '{' '}' '>' '<' '+' '-' '*' '/' '!'

%type <text> var_type glob_var_name local_var_name func_name defined_variable variable defined_function
%type <entier> const_u32
%type <reel> const_f32
%type <node> function statement statement_list statement_list_non_vide compound_statement
%type <node> expression_statement if_statement iteration_statement return_statement wait_statement
%type <node> parallel_statement list_local_var_statement list_local_var_decl local_var_decl
%type <node> option_expression function_expression liste_argument liste_argument_non_vide expression
%type <node> assignement_expression logical_or_expression logical_and_expression equality_expression
%type <node> relational_expression additive_expression multiplicative_expression unary_expression
%type <node> primary_expression chaine

/* Nodes dropped by error recovery are freed at once. */
%destructor { if ($$) $$->Destroy(); } <node>

%start program

%%

program
    : element_list
    ;

element_list
    : element_list element
    | %empty
    ;

element
    : list_glob_var
    | extern_glob_var
    | function
        {
            if ($1)
            {
                driver.AddFunctionTree($1);
                $1->line = Line();
            }
        }
    | extern_function
    | include_file
    | error ';'
        {
            driver.Error("Syntaxe element inconnue", Line());
            driver.ForgetDeclarationLists();
        }
    ;

list_glob_var
    : var_type list_glob_var_decl ';'   { driver.DeclareGlobals($1, false); }
    ;

list_glob_var_decl
    : list_glob_var_decl ',' glob_var_decl
    | glob_var_decl
    ;

glob_var_decl
    : glob_var_name                     { driver.AddGlobalName($1); }
    | glob_var_name '=' const_f32       { driver.AddGlobalName($1); }
    | glob_var_name '=' const_u32       { driver.AddGlobalName($1); }
    ;

extern_glob_var
    : TOKEN_EXTERN var_type list_glob_var_decl ';'  { driver.DeclareGlobals($2, true); }
    ;

include_file
    : TOKEN_INCLUDE TOKEN_STRING
        {
            // Nothing is read from the named file: the compiler's warning output says so, at the line.
            driver.Warning((std::string("include ") + ($2 ? $2 : "") + " : fichier non lu").c_str(), Line());
        }
    ;

extern_function
    : TOKEN_EXTERN var_type func_name '(' liste_decl_argument ')' ';'
        { driver.DeclareExternFunction($3, $2); }
    ;

liste_decl_argument
    : %empty
    | liste_decl_argument_non_vide
    ;

liste_decl_argument_non_vide
    : decl_argument
    | liste_decl_argument_non_vide ',' decl_argument
    ;

decl_argument
    : var_type                          { driver.AddParamType($1); }
    | var_type local_var_name           { driver.AddParamType($1); }
    ;

function
    : var_type func_name '(' { $<entier>$ = Line(); } liste_decl_param ')' compound_statement
        {
            $$ = NamedNode(driver, NODE_FUNCTION, $2, 1, $7);
            const int32_t index = driver.DeclareFunction($2, $1, $<entier>4);
            if ($$)
                $$->value = index;
        }
    ;

liste_decl_param
    : %empty
    | liste_decl_param_non_vide
    ;

liste_decl_param_non_vide
    : decl_param
    | liste_decl_param_non_vide ',' decl_param
    ;

decl_param
    : var_type local_var_name
        {
            driver.AddParamType($1);
            driver.AddParamName($2);
        }
    ;

statement
    : expression_statement
    | list_local_var_statement
    | compound_statement
    | iteration_statement
    | if_statement
    | return_statement
    | wait_statement
    | parallel_statement
    | error ';'
        {
            driver.Error("Syntaxe statement inconnue", Line());
            $$ = Node(driver, NODE_ERROR);
        }
    ;

statement_list
    : statement_list_non_vide
    | %empty                            { $$ = nullptr; }
    ;

statement_list_non_vide
    : statement_list_non_vide statement { $$ = Node(driver, NODE_STATEMENT_LIST, 2, $1, $2); }
    | statement
    ;

compound_statement
    : '{' statement_list '}'            { $$ = $2; }
    ;

expression_statement
    : ';'                               { $$ = nullptr; }
    | expression ';'
    ;

if_statement
    : TOKEN_IF '(' expression ')' statement TOKEN_ELSE statement
        { $$ = Node(driver, NODE_IF_ELSE, 3, $3, $5, $7); }
    | TOKEN_IF '(' expression ')' statement
        { $$ = Node(driver, NODE_IF_ELSE, 2, $3, $5); }
    ;

iteration_statement
    : TOKEN_WHILE '(' expression ')' statement
        { $$ = Node(driver, NODE_WHILE, 2, $3, $5); }
    | TOKEN_FOR '(' option_expression ';' expression ';' option_expression ')' statement
        { $$ = Node(driver, NODE_FOR, 4, $3, $5, $7, $9); }
    ;

return_statement
    : TOKEN_RETURN expression ';'       { $$ = Node(driver, NODE_RETURN, 1, $2); }
    | TOKEN_RETURN ';'                  { $$ = Node(driver, NODE_RETURN); }
    ;

wait_statement
    : TOKEN_WAIT_TRAME '(' ')' ';'      { $$ = Node(driver, NODE_WAIT_TRAME); }
    ;

parallel_statement
    : TOKEN_PARALLEL '(' function_expression ')' ';'
        { $$ = Node(driver, NODE_PARALLEL, 1, $3); }
    ;

list_local_var_statement
    : var_type list_local_var_decl ';'  { $$ = NamedNode(driver, NODE_DECL_LOCAL_VARIABLE, $1, 1, $2); }
    ;

list_local_var_decl
    : list_local_var_decl ',' local_var_decl
        { $$ = Node(driver, NODE_DECL_LOCAL_VARIABLE_LIST, 2, $1, $3); }
    | local_var_decl
        { $$ = Node(driver, NODE_DECL_LOCAL_VARIABLE_LIST, 2, nullptr, $1); }
    ;

local_var_decl
    : local_var_name                    { $$ = NamedNode(driver, NODE_DECL_LOCAL_VARIABLE_NAME, $1); }
    ;

option_expression
    : %empty                            { $$ = nullptr; }
    | expression
    ;

function_expression
    : defined_function '(' liste_argument ')'
        { $$ = NamedNode(driver, NODE_CALL, $1, 1, $3); }
    ;

liste_argument
    : %empty                            { $$ = nullptr; }
    | liste_argument_non_vide
    ;

liste_argument_non_vide
    : assignement_expression
    | liste_argument_non_vide ',' assignement_expression
        { $$ = Node(driver, NODE_LIST_ARG, 2, $1, $3); }
    ;

expression
    : assignement_expression
    ;

assignement_expression
    : logical_or_expression
    | variable '=' assignement_expression
        { $$ = NamedNode(driver, NODE_ASSIGN, $1, 1, $3); }
    | defined_variable TOKEN_ADD_ASSIGN assignement_expression
        { $$ = NamedNode(driver, NODE_ADD_ASSIGN, $1, 1, $3); }
    | defined_variable TOKEN_SUB_ASSIGN assignement_expression
        { $$ = NamedNode(driver, NODE_SUB_ASSIGN, $1, 1, $3); }
    | defined_variable TOKEN_MUL_ASSIGN assignement_expression
        { $$ = NamedNode(driver, NODE_MUL_ASSIGN, $1, 1, $3); }
    | defined_variable TOKEN_DIV_ASSIGN assignement_expression
        { $$ = NamedNode(driver, NODE_DIV_ASSIGN, $1, 1, $3); }
    ;

logical_or_expression
    : logical_and_expression
    | logical_or_expression TOKEN_OR_OP logical_and_expression
        { $$ = Node(driver, NODE_OR_OP, 2, $1, $3); }
    ;

logical_and_expression
    : equality_expression
    | logical_and_expression TOKEN_AND_OP equality_expression
        { $$ = Node(driver, NODE_AND_OP, 2, $1, $3); }
    ;

equality_expression
    : relational_expression
    | equality_expression TOKEN_EQUAL_TEST relational_expression
        { $$ = Node(driver, NODE_EQUAL_TEST, 2, $1, $3); }
    | equality_expression TOKEN_NOTEQUAL_TEST relational_expression
        { $$ = Node(driver, NODE_NOTEQUAL_TEST, 2, $1, $3); }
    ;

relational_expression
    : additive_expression
    | relational_expression '>' additive_expression
        { $$ = Node(driver, NODE_SUP_TEST, 2, $1, $3); }
    | relational_expression '<' additive_expression
        { $$ = Node(driver, NODE_INF_TEST, 2, $1, $3); }
    | relational_expression TOKEN_SUPEQUAL_TEST additive_expression
        { $$ = Node(driver, NODE_SUPEQUAL_TEST, 2, $1, $3); }
    | relational_expression TOKEN_INFEQUAL_TEST additive_expression
        { $$ = Node(driver, NODE_INFEQUAL_TEST, 2, $1, $3); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression '+' multiplicative_expression
        { $$ = Node(driver, NODE_ADD, 2, $1, $3); }
    | additive_expression '-' multiplicative_expression
        { $$ = Node(driver, NODE_SUB, 2, $1, $3); }
    ;

multiplicative_expression
    : unary_expression
    | multiplicative_expression '*' unary_expression
        { $$ = Node(driver, NODE_MUL, 2, $1, $3); }
    | multiplicative_expression '/' unary_expression
        { $$ = Node(driver, NODE_DIV, 2, $1, $3); }
    ;

unary_expression
    : primary_expression
    | '+' primary_expression                            { $$ = $2; }
    | '-' primary_expression                            { $$ = Node(driver, NODE_SUB_UNARYOP, 1, $2); }
    | primary_expression TOKEN_ADDONE_UNARYOP           { $$ = Node(driver, NODE_ADDONE_UNARYOP, 1, $1); }
    | primary_expression TOKEN_SUBONE_UNARYOP           { $$ = Node(driver, NODE_SUBONE_UNARYOP, 1, $1); }
    | '!' primary_expression                            { $$ = Node(driver, NODE_NOT_UNARYOP, 1, $2); }
    ;

primary_expression
    : defined_variable                  { $$ = NamedNode(driver, NODE_VARIABLE, $1); }
    | TOKEN_ENTIER
        {
            $$ = Node(driver, NODE_CONST_ENTIER);
            if ($$)
                $$->value = $1;
        }
    | TOKEN_FLOAT
        {
            $$ = Node(driver, NODE_CONST_FLOAT);
            if ($$)
                $$->floatValue = $1;
        }
    | '(' expression ')'                { $$ = $2; }
    | function_expression
    | chaine
    ;

var_type : TOKEN_IDENTIFIER ;
glob_var_name : TOKEN_IDENTIFIER ;
local_var_name : TOKEN_IDENTIFIER ;
func_name : TOKEN_IDENTIFIER ;
defined_variable : TOKEN_IDENTIFIER ;
variable : TOKEN_IDENTIFIER ;
defined_function : TOKEN_IDENTIFIER ;

chaine
    : TOKEN_STRING
        {
            // A hidden global string constant holds the text; the node names it.
            kxString name;
            driver.GetGlobals()->AddStringConstant(name, kxString($1 ? $1 : ""));
            $$ = NamedNode(driver, NODE_VARIABLE, name.GetText());
            if ($$)
                $$->isStringLiteral = 1;
        }
    ;

const_u32 : TOKEN_ENTIER ;
const_f32 : TOKEN_FLOAT ;

%%

namespace
{
int msclex()
{
    const int32_t token = mscScanner::Next();
    const mscTokenValue& value = mscScanner::GetValue();
    switch (token)
    {
    case TOKEN_ENTIER:
        msclval.entier = value.entier;
        break;
    case TOKEN_FLOAT:
        msclval.reel = value.reel;
        break;
    case TOKEN_IDENTIFIER:
    case TOKEN_STRING:
    case TOKEN_OPERATOR:
        msclval.text = value.text;
        break;
    default:
        break;
    }
    return token;
}

void mscerror(mscCompilator& driver, const char* message)
{
    // The generated parser's own words for a full stack are the classic generator's.
    if (std::strcmp(message, "memory exhausted") == 0)
        message = "parser stack overflow";
    driver.Error(message, Line());
}

// Name of a token in messages: the classic generator's, "$" for the end of the input.
const char* TokenName(int symbol)
{
    return symbol == 0 ? "$" : yysymbol_name(static_cast<yysymbol_kind_t>(symbol));
}
}

// The classic generator's message: "parse error", and when the state expects fewer than five tokens
// (the error token included) the expected ones in symbol order: ", expecting `A'" then " or `B'".
static int yyreport_syntax_error(const yypcontext_t* context, mscCompilator& driver)
{
    const int yyn = yypact[+*context->yyssp];
    if (yypact_value_is_default(yyn) || yyn >= YYLAST)
    {
        driver.Error("parse error", Line());
        return 0;
    }
    const int first = yyn < 0 ? -yyn : 0;
    const int last = YYLAST - yyn < YYNTOKENS - 1 ? YYLAST - yyn : YYNTOKENS - 1; // stays inside the table
    uint32_t size = 0;
    int count = 0;
    for (int x = first; x <= last; ++x)
        if (yycheck[x + yyn] == x)
        {
            size += static_cast<uint32_t>(std::strlen(TokenName(x))) + 15;
            ++count;
        }
    char* message = static_cast<char*>(kxALLOC(size + 15, 1, kxHEAP_DEFAULT, kxMEM_RAW));
    if (!message)
    {
        driver.Error("parse error; also virtual memory exceeded", Line());
        return 0;
    }
    std::strcpy(message, "parse error");
    if (count < 5)
    {
        count = 0;
        for (int x = first; x <= last; ++x)
            if (yycheck[x + yyn] == x)
            {
                std::strcat(message, count == 0 ? ", expecting `" : " or `");
                std::strcat(message, TokenName(x));
                std::strcat(message, "'");
                ++count;
            }
    }
    driver.Error(message, Line());
    kxFREE(message, kxMEM_RAW);
    return 0;
}

int32_t mscParser::Parse(mscCompilator& driver)
{
    return mscparse(driver);
}
