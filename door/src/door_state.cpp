// The search door's shared state.
#include "door/door_state.h"

board_table var;

int entry;
int boards;
int nodefault;
int picks;
int done_select;
int pos_high;
int choices;
int menu_choice;

char search_str[26];
int mat;
char matches[10];
int searched;
int dline;
int star, bb;
int pk;
char stuff[80];
char bfile[80];

int gg;
int g_show;
int multiplyer;
int aa;
int yo;

char conf_line1[kConfLine];
char conf_line2[kConfLine];
char conf_line3[kConfLine];
char conf_line4[kConfLine];
