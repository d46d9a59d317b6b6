1,day.prrn
